# Installs BUILD_DIR into WORK_DIR/prefix and uses the install from
# outside the tree: the files in their folders, the installed transhost
# finding the installed module by itself, fadetype.pc, and the installed
# examples built against find_package(fadetype): the example host run on
# the installed module and on the example module, the example module (on
# Windows exported through the installed fadetype.def) passing transhost
# check with no warning.  See CMakeLists.txt for the
# variables.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
# The SDK's components only: a component with an absolute folder (the MLT
# module's on a system-wide install) would land outside the prefix.
foreach(component module transhost headers devel docs)
  run("cmake --install of ${component}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${component})
endforeach()

set(cmake_dir ${LIBDIR}/cmake/fadetype)
foreach(file ${MODULE_DIR}/${MODULE_FILE} ${BINDIR}/${TRANSHOST_FILE} include/fadetype/fadetype.h
             ${SDK_DIR}/fadetype.def ${SDK_DIR}/examples/CMakeLists.txt ${SDK_DIR}/examples/example_module.c
             ${cmake_dir}/fadetypeConfig.cmake ${cmake_dir}/fadetypeConfigVersion.cmake ${LIBDIR}/pkgconfig/fadetype.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

# The README with every page of docs/ beside it, so that its links hold.
file(GLOB doc_pages RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/*.md)
foreach(file README.md ${doc_pages})
  if(NOT EXISTS ${prefix}/${DOCDIR}/${file})
    message(FATAL_ERROR "the install lacks ${DOCDIR}/${file}")
  endif()
endforeach()

# No --module: the installed transhost has to find the installed module.
run("installed transhost list" ${EMULATOR} ${prefix}/${BINDIR}/${TRANSHOST_FILE} list)
if(NOT out MATCHES "category: fade type" OR NOT out MATCHES "Drop_bounce")
  message(FATAL_ERROR "installed transhost list printed:\n${out}")
endif()
# A module beside transhost comes first: with a broken one there, list
# has to fail on it.
if(NOT BINDIR STREQUAL MODULE_DIR)
  set(beside ${prefix}/${BINDIR}/${MODULE_FILE})
  file(COPY_FILE ${BROKEN_MODULE} ${beside})
  execute_process(COMMAND ${EMULATOR} ${prefix}/${BINDIR}/${TRANSHOST_FILE} list
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  file(REMOVE ${beside})
  if(NOT status EQUAL 1 OR NOT err MATCHES "GetTransInfo")
    message(FATAL_ERROR "transhost did not load the module beside it first (${status}): ${err}")
  endif()
endif()
run("installed transhost --version" ${EMULATOR} ${prefix}/${BINDIR}/${TRANSHOST_FILE} --version)
if(NOT out MATCHES "^transhost ${VERSION}\r?\n$")
  message(FATAL_ERROR "installed transhost --version printed: ${out}")
endif()

find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
  run("pkg-config" ${PKG_CONFIG} --modversion fadetype)
  if(NOT out MATCHES "^${VERSION}\n$")
    message(FATAL_ERROR "pkg-config --modversion fadetype gave ${out}")
  endif()
  run("pkg-config" ${PKG_CONFIG} --variable=module fadetype)
  string(STRIP "${out}" module)
  file(REAL_PATH "${module}" module)
  file(REAL_PATH "${prefix}/${MODULE_DIR}/${MODULE_FILE}" installed_module)
  if(NOT module STREQUAL installed_module)
    message(FATAL_ERROR "fadetype.pc names the module ${module}, not ${installed_module}")
  endif()
  # Plain paths of the prefix installed into: nothing for a compiler or a
  # build system to normalise.
  run("pkg-config" ${PKG_CONFIG} --cflags --libs fadetype)
  string(STRIP "${out}" flags)
  string(REPLACE "\\" "" flags "${flags}")  # pkgconf quotes bytes outside ASCII for the shell
  if(NOT flags STREQUAL "-I${prefix}/include" OR NOT EXISTS "${prefix}/include/fadetype/fadetype.h")
    message(FATAL_ERROR "pkg-config --cflags --libs fadetype gave '${flags}', not '-I${prefix}/include'")
  endif()
endif()

set(toolchain)
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run("configuring the example" ${CMAKE_COMMAND} -S ${prefix}/${SDK_DIR}/examples -B ${WORK_DIR}/example
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release ${toolchain})
run("building the example" ${CMAKE_COMMAND} --build ${WORK_DIR}/example)
if(WINDOWS)
  set(example ${WORK_DIR}/example/example_host.exe)
else()
  set(example ${WORK_DIR}/example/example_host)
endif()
run("the example host" ${EMULATOR} ${example})
if(NOT out MATCHES "category: fade type, 5 transitions" OR NOT out MATCHES "transition 0 \"Fade\" at 0.5: luma 12[0-9]")
  message(FATAL_ERROR "the example host printed:\n${out}")
endif()
set(host_out "${out}")

# The example module: a clean module of this ABI, so every line is PASS or
# INFO (the check's summary counts the warnings and failures).
if(WINDOWS)
  set(example_module ${WORK_DIR}/example/example_module.dll)
else()
  set(example_module ${WORK_DIR}/example/example_module.so)
endif()
# The example host on a module of one transition, given on its command line.
run("the example host on the example module" ${EMULATOR} ${example} ${example_module})
if(NOT out MATCHES "^category: example, 1 transition\r?\ntransition 0 \"Wipe\"")
  message(FATAL_ERROR "the example host on the example module printed:\n${out}")
endif()
run("transhost check of the example module" ${EMULATOR} ${prefix}/${BINDIR}/${TRANSHOST_FILE} check ${example_module})
if(NOT out MATCHES "summary: [0-9]+ passed, [0-9]+ notes, 0 warnings, 0 failed" OR out MATCHES "\n(WARN|FAIL) ")
  message(FATAL_ERROR "transhost check of the example module printed:\n${out}")
endif()
message(STATUS "installed and used from ${prefix}:\n${host_out}\n${out}")
