# Read by CPack for each generator it runs.  Debian packages: one per
# group (fadetype, fadetype-mlt).  An archive unpacks into one folder named
# after it, and leaves out the components installed into absolute folders.
# fadetype.pc names /usr in a .deb, its own folder's prefix in an archive
# (FadetypeWritePc.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  unset(ENV{FADETYPE_RELOCATABLE_PC})
else()
  set(ENV{FADETYPE_RELOCATABLE_PC} 1)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  if(CPACK_FADETYPE_ABSOLUTE_COMPONENTS)
    list(REMOVE_ITEM CPACK_COMPONENTS_ALL ${CPACK_FADETYPE_ABSOLUTE_COMPONENTS})
  endif()
endif()
