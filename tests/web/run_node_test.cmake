# Runs one Node test file of tests/web against the WebAssembly build.
#
#   cmake -DNODE=<node> -DWASM_BUILD_DIR=<dir> -DTEST_FILE=<file.test.mjs>
#         [-DENVIRONMENT=NAME=VALUE|...] -P run_node_test.cmake
#
# WASM_BUILD_DIR is the wasm preset's build; it names its files in
# morvane-wasm-files.json, which the test reads through MORVANE_WASM_FILES.
# An empty WASM_BUILD_DIR skips the test (the test's
# SKIP_REGULAR_EXPRESSION matches the message); a missing build fails it.
cmake_minimum_required(VERSION 3.25)

if(WASM_BUILD_DIR STREQUAL "")
  message("skipped: MORVANE_WASM_BUILD_DIR is empty, no WebAssembly build to test")
  return()
endif()
set(manifest "${WASM_BUILD_DIR}/morvane-wasm-files.json")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "run_node_test: ${manifest}: no such file; build the WebAssembly files "
    "first (scripts/build-wasm.sh), or configure with -DMORVANE_WASM_BUILD_DIR= to skip the "
    "web tests")
endif()
if(NOT NODE)
  message(FATAL_ERROR "run_node_test: node was not found (install the packages of scripts/packages/web.txt)")
endif()

set(ENV{MORVANE_WASM_FILES} "${manifest}")
string(REPLACE "|" ";" settings "${ENVIRONMENT}")
foreach(setting IN LISTS settings)
  string(REGEX MATCH "^[^=]+" name "${setting}")
  string(LENGTH "${name}=" skip)
  string(SUBSTRING "${setting}" ${skip} -1 value)
  set(ENV{${name}} "${value}")
endforeach()
execute_process(COMMAND "${NODE}" --test "${TEST_FILE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "run_node_test: ${TEST_FILE} failed (${result})")
endif()
