# Checks the Linux build of the module the way check_windows_module.cmake
# checks the DLL: its dynamic symbol table must define QueryModule and
# nothing else, and everything it needs from other libraries must be on the
# allowlist below (reading the settings file and errno, nothing that writes
# a file, starts a thread, allocates or logs).
#
#   cmake -DNM=<nm> -DMODULE=<Morvane.svp> [-DSANITIZE=ON] -P check_linux_module.cmake
#
# SANITIZE=ON also allows the sanitizer runtimes' entry points, which an
# instrumented build calls, and the C++ type-information tables that the
# undefined-behaviour sanitizer's checks of indirect calls refer to.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${MODULE}")
  message(FATAL_ERROR "check_linux_module: ${MODULE}: no such file")
endif()

set(allowed
  stat open fstat read close __errno_location   # LoadIniFile: read-only, bounded
  # Weak references of every shared object's start-up code.
  __cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable
  # Helpers the compiler may call.
  memcpy memmove memset memcmp __stack_chk_fail)

execute_process(COMMAND "${NM}" -D --undefined-only "${MODULE}" OUTPUT_VARIABLE undefined RESULT_VARIABLE rc1)
execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}" OUTPUT_VARIABLE defined RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "check_linux_module: ${NM} -D ${MODULE} failed")
endif()

set(faults "")
string(REPLACE "\n" ";" undefined_lines "${undefined}")
foreach(line IN LISTS undefined_lines)
  if(line MATCHES "^ *[UwWv] ([^@ ]+)")
    set(symbol "${CMAKE_MATCH_1}")
    list(FIND allowed "${symbol}" at)
    if(at EQUAL -1 AND NOT (SANITIZE AND symbol MATCHES "^(__(asan|ubsan|sanitizer|lsan)_|_ZTVN10__cxxabiv1)"))
      list(APPEND faults "needs ${symbol}, which is not on the allowlist")
    endif()
  endif()
endforeach()

set(exported "")
string(REPLACE "\n" ";" defined_lines "${defined}")
foreach(line IN LISTS defined_lines)
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] ([^@ ]+)")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT exported STREQUAL "QueryModule")
  list(APPEND faults "exports '${exported}', not QueryModule alone")
endif()

if(faults)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "check_linux_module: ${MODULE}:\n  ${text}")
endif()
message(STATUS "check_linux_module: ${MODULE}: exports QueryModule alone; every import allowed")
