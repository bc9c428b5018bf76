# Fails on an include in src/ that points up or sideways.  The layers, each
# allowed to include only those named after it (and itself):
#   ABI header <- common <- curves, kernels <- transitions <- plugin
#   platform <- trace <- transitions
# Within kernels, only the x86 files include kernels/x86/.
# Usage: cmake -DSOURCE_DIR=<src> -P check_include_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_common fadetype)
set(allowed_curves common fadetype)
set(allowed_kernels common)
set(allowed_platform)
set(allowed_trace platform)
set(allowed_transitions common curves kernels trace fadetype)
set(allowed_plugin transitions trace curves kernels common platform fadetype)
set(layers common curves kernels platform trace transitions plugin)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.c)
set(faults "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT layer IN_LIST layers)
    string(APPEND faults "\n  ${source}: in no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z_0-9]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" target "${line}")
    string(REGEX MATCH "^[^/]+" target_layer "${target}")
    if(NOT target_layer IN_LIST layers AND NOT target_layer STREQUAL "fadetype")
      continue()  # a system header such as <sys/stat.h>
    endif()
    if(target MATCHES "^kernels/x86/" AND NOT source MATCHES "^kernels/x86/")
      string(APPEND faults "\n  ${source} includes ${target}: x86 code outside kernels/x86")
    elseif(NOT target_layer STREQUAL layer AND NOT target_layer IN_LIST allowed_${layer})
      string(APPEND faults "\n  ${source} includes ${target}: ${layer} may include only ${allowed_${layer}}")
    endif()
  endforeach()
endforeach()
list(LENGTH sources count)
if(faults)
  message(FATAL_ERROR "includes that point up:${faults}")
endif()
message(STATUS "${count} files, every include points down")
