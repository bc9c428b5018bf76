# Fails unless FILE carries a version resource with file and product
# version VERSION (numeric and as text), a description and the product
# name.  Run with -DFILE=... -DWINDRES=... -DVERSION=x.y.z.
execute_process(COMMAND ${WINDRES} --input-format=coff --output-format=rc -i ${FILE}
                OUTPUT_VARIABLE rc ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${FILE}: ${error}")
endif()
string(REPLACE "." ", " numeric "${VERSION}")
foreach(pattern
    "FILEVERSION ${numeric}, 0"
    "PRODUCTVERSION ${numeric}, 0"
    "VALUE \"FileVersion\", \"${VERSION}\""
    "VALUE \"ProductVersion\", \"${VERSION}\""
    "VALUE \"ProductName\", \"fadetype\""
    "VALUE \"FileDescription\", \"[^\"]+\"")
  if(NOT rc MATCHES "${pattern}")
    message(FATAL_ERROR "the version resource of ${FILE} lacks ${pattern}:\n${rc}")
  endif()
endforeach()
message(STATUS "${FILE}: version resource ${VERSION}")
