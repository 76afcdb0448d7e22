# WebAssembly build with Debian's Clang 14 for wasm32-wasi (packages
# clang-14, lld-14, wasi-libc, libc++-14-dev-wasm32, libc++abi-14-dev-wasm32,
# libclang-rt-14-dev-wasm32). The results are plain .wasm files that import
# nothing: the module (morvane.wasm) and the host's frame analysis
# (analysis.wasm) for the web page, and the portable-maths probe for the
# tests. Fails at configure time, with the packages to install, when a part
# of the toolchain is missing.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# cmake/Platform/WASI.cmake: what CMake itself does not know about WASI.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/..")

find_program(_morvane_wasm_cc NAMES clang-14 NO_CACHE)
find_program(_morvane_wasm_cxx NAMES clang++-14 NO_CACHE)
find_program(_morvane_wasm_ld NAMES wasm-ld-14 wasm-ld NO_CACHE)
set(_morvane_wasm_sysroot /usr/lib/wasm32-wasi)
if(NOT _morvane_wasm_cc OR NOT _morvane_wasm_cxx OR NOT _morvane_wasm_ld
   OR NOT EXISTS ${_morvane_wasm_sysroot}/libc.a OR NOT EXISTS ${_morvane_wasm_sysroot}/libc++.a)
  message(FATAL_ERROR
    "The wasm32-wasi toolchain is incomplete (clang-14, wasm-ld, wasi-libc, libc++ for wasm32). "
    "Install it with: apt-get install clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 "
    "libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 (or run scripts/setup.sh)")
endif()

set(CMAKE_C_COMPILER ${_morvane_wasm_cc})
set(CMAKE_CXX_COMPILER ${_morvane_wasm_cxx})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# WebAssembly has no exceptions in this toolchain: its C++ library is built
# without them.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
