# What `cmake --install` puts where (GNU layout, flat on Windows), in
# components the packages pick from:
#   module     the transition module
#   transhost  the reference host
#   headers    include/fadetype/fadetype.h, and for authors of modules
#              fadetype.def and examples/ (FADETYPE_SDK_INSTALL_DIR)
#   devel      the CMake package and fadetype.pc
#   docs       README, the pages of docs/ (in docs/ beside it, so that the
#              README's links hold), LICENSE, CHANGELOG (and on Windows the
#              install note)
#   mlt        the MLT module, where its own directory builds it
# Included after every add_subdirectory, so that it sees every target.
set(FADETYPE_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/fadetype")
set(FADETYPE_MODULE_FILE_NAME "fadetype${CMAKE_SHARED_MODULE_SUFFIX}")

fadetype_version_resource(fadetype "fadetype transition module")
fadetype_version_resource(transhost "transhost, the reference host for transition modules")

install(TARGETS fadetype LIBRARY DESTINATION "${FADETYPE_MODULE_INSTALL_DIR}" COMPONENT module)
install(TARGETS transhost RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT transhost)
install(FILES include/fadetype/fadetype.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/fadetype" COMPONENT headers)
install(FILES packaging/fadetype.def DESTINATION "${FADETYPE_SDK_INSTALL_DIR}" COMPONENT headers)
install(FILES examples/CMakeLists.txt examples/example_host.c examples/example_module.c
  DESTINATION "${FADETYPE_SDK_INSTALL_DIR}/examples" COMPONENT headers)

include(CMakePackageConfigHelpers)
set(FADETYPE_MODULE_PATH "${FADETYPE_MODULE_INSTALL_DIR}/${FADETYPE_MODULE_FILE_NAME}")
set(FADETYPE_DEF_PATH "${FADETYPE_SDK_INSTALL_DIR}/fadetype.def")
configure_package_config_file(cmake/templates/fadetypeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/fadetypeConfig.cmake
  INSTALL_DESTINATION "${FADETYPE_CMAKE_INSTALL_DIR}"
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR FADETYPE_MODULE_PATH FADETYPE_DEF_PATH)
# 0.x: a new minor version may change what a host sees.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/fadetypeConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/fadetypeConfig.cmake ${PROJECT_BINARY_DIR}/package/fadetypeConfigVersion.cmake
  DESTINATION "${FADETYPE_CMAKE_INSTALL_DIR}" COMPONENT devel)

# fadetype.pc: the project's values now, the prefix when it is installed
# (FadetypeWritePc.cmake).
file(RELATIVE_PATH FADETYPE_PC_PREFIX_FROM_PCFILEDIR "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" FADETYPE_PC_PREFIX_FROM_PCFILEDIR "${FADETYPE_PC_PREFIX_FROM_PCFILEDIR}")
if(IS_ABSOLUTE "${FADETYPE_MODULE_INSTALL_DIR}")
  set(FADETYPE_PC_MODULEDIR "${FADETYPE_MODULE_INSTALL_DIR}")
else()
  set(FADETYPE_PC_MODULEDIR "\${prefix}/${FADETYPE_MODULE_INSTALL_DIR}")
endif()
set(FADETYPE_PC_PREFIX "@FADETYPE_PC_PREFIX@")  # filled in at install time
configure_file(cmake/templates/fadetype.pc.in ${PROJECT_BINARY_DIR}/package/fadetype.pc.in @ONLY)
install(CODE "set(FADETYPE_PC_TEMPLATE \"${PROJECT_BINARY_DIR}/package/fadetype.pc.in\")
  set(FADETYPE_PC_OUTPUT \"${PROJECT_BINARY_DIR}/package/installed/fadetype.pc\")
  set(FADETYPE_PC_PREFIX_FROM_PCFILEDIR \"${FADETYPE_PC_PREFIX_FROM_PCFILEDIR}\")" COMPONENT devel)
install(SCRIPT cmake/FadetypeWritePc.cmake COMPONENT devel)
install(FILES ${PROJECT_BINARY_DIR}/package/installed/fadetype.pc DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT devel)

file(GLOB FADETYPE_DOC_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${FADETYPE_DOC_PAGES} DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs" COMPONENT docs)
if(WIN32)
  install(FILES README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT docs)
  install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME LICENSE.txt COMPONENT docs)
  # Windows line endings, for Notepad before Windows 10 1809 and every
  # other plain editor.
  configure_file(packaging/INSTALL.txt ${PROJECT_BINARY_DIR}/package/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES CHANGELOG.md ${PROJECT_BINARY_DIR}/package/INSTALL.txt DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT docs)
else()
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT docs)
endif()

set(FADETYPE_INSTALL_COMPONENTS module transhost headers devel docs)
if(TARGET mltfadetype)
  list(APPEND FADETYPE_INSTALL_COMPONENTS mlt)
endif()
