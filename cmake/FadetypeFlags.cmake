# Every double operation is one IEEE double operation in the order written:
# no contraction into FMA, no fast-math, and on 32-bit x86 SSE2 arithmetic
# instead of x87's 80-bit intermediates.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(WIN32)
  # A DLL or program that runs on a Windows machine with nothing installed:
  # the compiler's runtime libraries are linked in.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Checking builds: FADETYPE_SANITIZERS lists -fsanitize= checks that every
# target of the tree is built with (empty in production).  A report stops
# the program at once, so no finding can scroll by in a passing run.
set(FADETYPE_SANITIZERS "" CACHE STRING "Comma-separated -fsanitize= checks for every target; empty in production")
set(FADETYPE_SANITIZED OFF)
if(FADETYPE_SANITIZERS)
  set(FADETYPE_SANITIZED ON)
  add_compile_options(-fsanitize=${FADETYPE_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${FADETYPE_SANITIZERS})
endif()
