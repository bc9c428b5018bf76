# Run by `cmake --install` (and CPack's staging installs): writes
# fadetype.pc for the prefix it installs into, so that pkg-config gives plain
# paths (-I/usr/include, not -I/usr/lib/pkgconfig/../../include).  A tarball
# is unpacked anywhere, so its staging run (FADETYPE_RELOCATABLE_PC in the
# environment, set by FadetypeCPackGenerator) writes a prefix found from
# the .pc file's own folder instead.
#   FADETYPE_PC_TEMPLATE, FADETYPE_PC_OUTPUT, FADETYPE_PC_PREFIX_FROM_PCFILEDIR
#   are set by the install script before this one runs.
if("$ENV{FADETYPE_RELOCATABLE_PC}")
  set(FADETYPE_PC_PREFIX "\${pcfiledir}/${FADETYPE_PC_PREFIX_FROM_PCFILEDIR}")
else()
  set(FADETYPE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  cmake_path(NORMAL_PATH FADETYPE_PC_PREFIX)
  string(REGEX REPLACE "(.)/$" "\\1" FADETYPE_PC_PREFIX "${FADETYPE_PC_PREFIX}")
endif()
configure_file("${FADETYPE_PC_TEMPLATE}" "${FADETYPE_PC_OUTPUT}" @ONLY)
