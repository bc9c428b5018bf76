# Where an installed fadetype puts its files: the GNU layout under the
# install prefix.  Hosts that load the installed module (transhost, the MLT
# module) look for it in FADETYPE_MODULE_INSTALL_DIR when it is not beside
# them.
include(GNUInstallDirs)
set(FADETYPE_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/fadetype" CACHE STRING
    "Folder of the installed module, relative to the install prefix")
