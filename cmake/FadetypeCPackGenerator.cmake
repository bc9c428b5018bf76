# Read by CPack for each generator it runs.  An archive unpacks into one
# folder named after it, and leaves out the components installed into
# absolute folders.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  if(CPACK_FADETYPE_ABSOLUTE_COMPONENTS)
    list(REMOVE_ITEM CPACK_COMPONENTS_ALL ${CPACK_FADETYPE_ABSOLUTE_COMPONENTS})
  endif()
endif()
