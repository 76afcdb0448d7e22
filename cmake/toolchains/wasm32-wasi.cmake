# WebAssembly build with Debian's Clang for wasm32-wasi: the results are
# plain .wasm files that import nothing: the module (morvane.wasm) and the
# host's frame analysis (analysis.wasm) for the web page, and the
# portable-maths probe for the tests.
#
# The compiler is the LLVM whose C++ library for wasm32 is installed
# (Debian's libc++-N-dev-wasm32 links /usr/lib/wasm32-wasi/libc++.a into
# /usr/lib/llvm-N, and only one N can own that file): its clang, its
# wasm-ld, its archiver (binutils' ar cannot index WebAssembly objects)
# and its compiler runtime, so that they always match, whichever
# LLVM the release calls its own (14 on Debian 12, 19 on Debian 13). Fails at
# configure time, naming what is missing, when a part is not installed.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# cmake/Platform/WASI.cmake: what CMake itself does not know about WASI.
# CMake 3.25 has no platform file of that name and takes ours; from 3.26 on
# CMake's own (empty) one wins, so ours is read again as the rules override,
# which comes after the platform file on every version.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/..")
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/../Platform/WASI.cmake")

set(_morvane_wasm_sysroot /usr/lib/wasm32-wasi)
set(_morvane_wasm_install "scripts/setup.sh web installs the toolchain (scripts/packages/web.txt)")
if(NOT EXISTS ${_morvane_wasm_sysroot}/libc.a OR NOT EXISTS ${_morvane_wasm_sysroot}/libc++.a)
  message(FATAL_ERROR "The C or C++ library for wasm32-wasi is missing "
    "(${_morvane_wasm_sysroot}/libc.a, libc++.a): ${_morvane_wasm_install}")
endif()
file(REAL_PATH ${_morvane_wasm_sysroot}/libc++.a _morvane_wasm_libcxx)
if(NOT _morvane_wasm_libcxx MATCHES "^(/usr/lib/llvm-[0-9]+)/")
  message(FATAL_ERROR "${_morvane_wasm_sysroot}/libc++.a belongs to no Debian LLVM "
    "(it is ${_morvane_wasm_libcxx}): ${_morvane_wasm_install}")
endif()
set(_morvane_llvm ${CMAKE_MATCH_1})
file(GLOB _morvane_wasm_runtime ${_morvane_llvm}/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a)
foreach(part clang clang++ wasm-ld llvm-ar llvm-ranlib)
  if(NOT EXISTS ${_morvane_llvm}/bin/${part})
    message(FATAL_ERROR "${_morvane_llvm}/bin/${part} is missing, for the C++ library "
      "${_morvane_wasm_libcxx}: ${_morvane_wasm_install}")
  endif()
endforeach()
if(NOT _morvane_wasm_runtime)
  message(FATAL_ERROR "The compiler runtime for wasm32 of ${_morvane_llvm} is missing: "
    "${_morvane_wasm_install}")
endif()

set(CMAKE_C_COMPILER ${_morvane_llvm}/bin/clang)
set(CMAKE_CXX_COMPILER ${_morvane_llvm}/bin/clang++)
set(CMAKE_AR ${_morvane_llvm}/bin/llvm-ar CACHE FILEPATH "The archiver of the wasm32 LLVM")
set(CMAKE_RANLIB ${_morvane_llvm}/bin/llvm-ranlib CACHE FILEPATH "The index maker of the wasm32 LLVM")
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# clang picks the linker by its name beside it: the same LLVM's wasm-ld.

# WebAssembly has no exceptions in this toolchain: its C++ library is built
# without them.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
