# Where an installed fadetype puts its files: the GNU layout under the
# install prefix.  Hosts that load the installed module (transhost, the MLT
# module) look for it in FADETYPE_MODULE_INSTALL_DIR when it is not beside
# them.  On Windows the layout is flat: the DLL, transhost.exe and the
# documents side by side, the header in include/, as a module drops into a
# host's folder.
if(WIN32)
  set(CMAKE_INSTALL_BINDIR "." CACHE PATH "Programs, relative to the install prefix")
  set(CMAKE_INSTALL_DOCDIR "." CACHE PATH "Documents, relative to the install prefix")
  set(fadetype_module_dir_default ".")
endif()
include(GNUInstallDirs)
if(NOT WIN32)
  set(fadetype_module_dir_default "${CMAKE_INSTALL_LIBDIR}/fadetype")
endif()
set(FADETYPE_MODULE_INSTALL_DIR "${fadetype_module_dir_default}" CACHE STRING
    "Folder of the installed module, relative to the install prefix")
# What authors of modules build with: fadetype.def and the examples.
if(WIN32)
  set(fadetype_sdk_dir_default "sdk")
else()
  set(fadetype_sdk_dir_default "${CMAKE_INSTALL_DATADIR}/fadetype")
endif()
set(FADETYPE_SDK_INSTALL_DIR "${fadetype_sdk_dir_default}" CACHE STRING
    "Folder of fadetype.def and examples/, relative to the install prefix")
