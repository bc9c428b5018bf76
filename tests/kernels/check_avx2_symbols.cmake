# Fails when one of the objects it is given (those built for AVX2) defines
# a symbol the linker may merge with another object's copy: in ELF the
# weak or unique symbols of inline functions, template instances and
# inline variables, in COFF the COMDAT sections that hold them.  The
# linker keeps one copy of such a symbol for the whole module, and it could
# keep the AVX2 one for callers that run on machines without AVX2.  (The
# i386 ELF objects carry GCC's position-independent-code thunk in a group
# of its own; it is a global symbol, the same two instructions in every
# object, and passes.)
# Usage: cmake -DOBJECTS=<a.o|b.o|...> -DNM=<nm> -DOBJDUMP=<objdump> -P check_avx2_symbols.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" objects "${OBJECTS}")
if(NOT objects)
  message(FATAL_ERROR "no AVX2 objects given")
endif()
set(faults "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [VvWwu] [^\n]*" shared "${symbols}")
  execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]*COMDAT[^\n]*" groups "${sections}")
  foreach(item IN LISTS shared groups)
    string(APPEND faults "\n  ${object}: ${item}")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "AVX2 objects share code with other objects:${faults}")
endif()
list(LENGTH objects count)
message(STATUS "${count} AVX2 objects, none defines a symbol the linker could share")
