# `cmake --build build/<preset> --target package` writes this target's
# packages into build/<preset>/:
#   Windows i686    fadetype-<version>-windows-x86.zip (the flat layout)
#   Linux x86-64    fadetype_<version>_amd64.deb, fadetype-mlt_<version>_amd64.deb
#                   (when the MLT module is built) and fadetype-<version>-linux-x86_64.tar.gz
#   Linux i386      fadetype_<version>_i386.deb and fadetype-<version>-linux-i386.tar.gz
# The version is the project's.  The MLT module is a Debian package of its
# own, so that fadetype itself pulls in only what transhost and the module
# need, not MLT.
set(CPACK_PACKAGE_NAME fadetype)
set(CPACK_PACKAGE_VENDOR "the fadetype developers")
set(CPACK_PACKAGE_CONTACT "the fadetype developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Five transitions (Fade, Wave, H_random_line, V_random_line, Drop_bounce)
between two 8-bit planar YUV 4:2:0 clips, as a module that video-editing hosts
load through a small C ABI; with transhost, a command-line host that renders
and previews them, and the header and CMake and pkg-config files for hosts.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_COMPONENTS_ALL ${FADETYPE_INSTALL_COMPONENTS})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "fadetype-${PROJECT_VERSION}-windows-x86")
  # The zip is what a Windows user drops in: no CMake or pkg-config files.
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL devel)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME "fadetype-${PROJECT_VERSION}-linux-i386")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)  # not the build machine's
  else()
    set(CPACK_PACKAGE_FILE_NAME "fadetype-${PROJECT_VERSION}-linux-x86_64")
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
endif()
# The listed components only (nothing else that a subproject may install):
# one archive of them all; Debian packages by group (FadetypeCPackGenerator).
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
foreach(component module transhost headers devel docs)
  string(TOUPPER ${component} component)
  set(CPACK_COMPONENT_${component}_GROUP fadetype)
endforeach()
set(CPACK_DEBIAN_FADETYPE_PACKAGE_NAME fadetype)
set(CPACK_COMPONENT_MLT_GROUP mlt)
set(CPACK_DEBIAN_MLT_PACKAGE_NAME fadetype-mlt)
set(CPACK_DEBIAN_MLT_PACKAGE_SECTION video)
# The MLT module loads the installed module of this very build.
set(CPACK_DEBIAN_MLT_PACKAGE_DEPENDS "fadetype (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_MLT_DESCRIPTION "fadetype's transitions for MLT (melt, Kdenlive, Shotcut)
The MLT 7 module that brings fadetype's five transitions (Fade, Wave,
H_random_line, V_random_line, Drop_bounce) to melt, Kdenlive and other MLT
applications, as transitions and as mixers.")
# A component installed into an absolute folder (MLT's module folder on a
# system-wide install) belongs in the .deb, which installs at absolute
# paths, but not in a relocatable tarball.
set(CPACK_FADETYPE_ABSOLUTE_COMPONENTS "")
if(TARGET mltfadetype AND IS_ABSOLUTE "${FADETYPE_MLT_MODULE_DIR}")
  list(APPEND CPACK_FADETYPE_ABSOLUTE_COMPONENTS mlt)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/FadetypeCPackGenerator.cmake)
include(CPack)
