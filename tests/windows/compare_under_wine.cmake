# Runs one of the Windows test programs under Wine and its Linux twin, and
# compares what the two wrote.
#
#   cmake -DMODE=scenario|math|ini -DWINE=<wine> -DWINDOWS_BUILD_DIR=<dir>
#         -DLINUX_PROGRAM=<twin> [-DLINUX_MODULE=<Morvane.svp>]
#         [-DWINDOWS_MODULE=<dll>] [-DDIFFERENCES=<file>] -DWORK_DIR=<dir>
#         -P compare_under_wine.cmake
#
# WINDOWS_MODULE plays another copy of the DLL than the build's own (the
# one unpacked from the release archive).
#
#   scenario  scenario_host.exe with Morvane.svp (the DLL) against the twin
#             with the Linux module: every file (frame digests, pixel
#             dumps) must be byte-identical.
#   math      math_probe.exe against its twin: every result bit-identical.
#   ini       ini_probe.exe (GetPrivateProfileIntA) against its twin (the
#             module's own reader): every lookup gives the same value, except
#             the lookups listed in DIFFERENCES, which must differ exactly as
#             listed there.
#
# Wine gets a prefix of its own in a new temporary folder (removed
# afterwards), no display and no debug output. WINDOWS_BUILD_DIR is the
# MinGW-w64 build; it names its files in morvane-windows-files.cmake. An
# empty WINDOWS_BUILD_DIR skips the test (the test's SKIP_REGULAR_EXPRESSION
# matches the message); a missing build fails it.
cmake_minimum_required(VERSION 3.25)

if(WINDOWS_BUILD_DIR STREQUAL "")
  message("skipped: MORVANE_WINDOWS_BUILD_DIR is empty, no Windows build to test")
  return()
endif()
set(manifest "${WINDOWS_BUILD_DIR}/morvane-windows-files.cmake")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "compare_under_wine: ${manifest}: no such file; build the Windows module "
    "and its test programs first (scripts/build-windows.sh), or configure with "
    "-DMORVANE_WINDOWS_BUILD_DIR= to skip the Wine tests")
endif()
include("${manifest}")
if(DEFINED WINDOWS_MODULE)
  set(MORVANE_WINDOWS_MODULE "${WINDOWS_MODULE}")
endif()
if(NOT WINE)
  message(FATAL_ERROR "compare_under_wine: wine was not found (install the packages of scripts/packages/windows.txt)")
endif()

if(MODE STREQUAL "scenario")
  set(windows_program "${MORVANE_WINDOWS_SCENARIO_HOST}")
elseif(MODE STREQUAL "math")
  set(windows_program "${MORVANE_WINDOWS_MATH_PROBE}")
elseif(MODE STREQUAL "ini")
  set(windows_program "${MORVANE_WINDOWS_INI_PROBE}")
else()
  message(FATAL_ERROR "compare_under_wine: unknown MODE '${MODE}'")
endif()
foreach(file "${windows_program}" "${MORVANE_WINDOWS_MODULE}" "${LINUX_PROGRAM}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "compare_under_wine: ${file}: no such file (rebuild the Windows and Linux builds)")
  endif()
endforeach()

# Fresh output folders; the programs and the module are copied next to each
# other so that the Windows side sees short relative paths.
set(windows_dir "${WORK_DIR}/windows")
set(linux_dir "${WORK_DIR}/linux")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${windows_dir}" "${linux_dir}" "${WORK_DIR}/bin")
get_filename_component(program_name "${windows_program}" NAME)
file(COPY "${windows_program}" "${MORVANE_WINDOWS_MODULE}" DESTINATION "${WORK_DIR}/bin")

# Wine's own prefix in a new temporary folder.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp_root "$ENV{TMPDIR}")
else()
  set(temp_root "/tmp")
endif()
string(RANDOM LENGTH 12 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" suffix)
set(prefix "${temp_root}/morvane-wine-${MODE}-${suffix}")
file(MAKE_DIRECTORY "${prefix}")
set(ENV{WINEPREFIX} "${prefix}")
set(ENV{WINEARCH} "win32")
set(ENV{WINEDEBUG} "-all")
# No Mono or Gecko installers on first start; no display needed.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})

if(MODE STREQUAL "scenario")
  set(windows_args "../bin/${program_name}" "../bin/Morvane.svp" ".")
  set(linux_args "${LINUX_PROGRAM}" "${LINUX_MODULE}" ".")
elseif(MODE STREQUAL "math")
  set(windows_args "../bin/${program_name}" "results.txt")
  set(linux_args "${LINUX_PROGRAM}" "results.txt")
else()
  set(windows_args "../bin/${program_name}" ".")
  set(linux_args "${LINUX_PROGRAM}" ".")
endif()

# The first start of a prefix sets it up, which takes a while: bounded.
execute_process(COMMAND "${WINE}" ${windows_args}
  WORKING_DIRECTORY "${windows_dir}"
  RESULT_VARIABLE windows_rc OUTPUT_VARIABLE windows_out ERROR_VARIABLE windows_err
  TIMEOUT 400)
# Stop this prefix's wineserver (only this prefix's) before removing it.
get_filename_component(wine_dir "${WINE}" DIRECTORY)
find_program(wineserver NAMES wineserver HINTS "${wine_dir}" /usr/lib/wine NO_CACHE)
if(wineserver)
  execute_process(COMMAND "${wineserver}" -k TIMEOUT 60 OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${wineserver}" -w TIMEOUT 60 OUTPUT_QUIET ERROR_QUIET)
endif()
file(REMOVE_RECURSE "${prefix}")
if(NOT windows_rc STREQUAL "0")
  message(FATAL_ERROR "compare_under_wine: ${program_name} under Wine failed (${windows_rc}):\n"
    "${windows_out}${windows_err}")
endif()

execute_process(COMMAND ${linux_args}
  WORKING_DIRECTORY "${linux_dir}"
  RESULT_VARIABLE linux_rc OUTPUT_VARIABLE linux_out ERROR_VARIABLE linux_err
  TIMEOUT 400)
if(NOT linux_rc STREQUAL "0")
  message(FATAL_ERROR "compare_under_wine: ${LINUX_PROGRAM} failed (${linux_rc}):\n${linux_out}${linux_err}")
endif()

# Same files on both sides, byte for byte.
file(GLOB windows_files RELATIVE "${windows_dir}" "${windows_dir}/*")
file(GLOB linux_files RELATIVE "${linux_dir}" "${linux_dir}/*")
list(SORT windows_files)
list(SORT linux_files)
if(NOT windows_files STREQUAL linux_files)
  message(FATAL_ERROR "compare_under_wine: the two sides wrote different files:\n"
    "  Windows: ${windows_files}\n  Linux:   ${linux_files}")
endif()
list(LENGTH linux_files file_count)
if(file_count EQUAL 0)
  message(FATAL_ERROR "compare_under_wine: nothing was written")
endif()

if(MODE STREQUAL "ini")
  # values.txt may differ only by the documented lookups; every other file
  # (the corpus as written) must be identical.
  list(REMOVE_ITEM linux_files values.txt)
endif()
set(different "")
foreach(name IN LISTS linux_files)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
    "${windows_dir}/${name}" "${linux_dir}/${name}" RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND different "${name}")
  endif()
endforeach()

if(different)
  set(detail "")
  if(MODE STREQUAL "scenario")
    # Name the first frames that differ.
    file(STRINGS "${windows_dir}/frames.txt" windows_frames)
    file(STRINGS "${linux_dir}/frames.txt" linux_frames)
    list(LENGTH linux_frames frame_count)
    math(EXPR last "${frame_count} - 1")
    set(shown 0)
    foreach(i RANGE ${last})
      list(GET linux_frames ${i} l)
      list(GET windows_frames ${i} w)
      if(NOT l STREQUAL w AND shown LESS 10)
        string(APPEND detail "\n  Linux:   ${l}\n  Windows: ${w}")
        math(EXPR shown "${shown} + 1")
      endif()
    endforeach()
  endif()
  message(FATAL_ERROR "compare_under_wine: the Windows and Linux results differ in: ${different}${detail}\n"
    "(outputs kept in ${WORK_DIR})")
endif()

if(MODE STREQUAL "ini")
  file(STRINGS "${windows_dir}/values.txt" windows_values)
  file(STRINGS "${linux_dir}/values.txt" linux_values)
  list(LENGTH windows_values count)
  list(LENGTH linux_values linux_count)
  if(NOT count EQUAL linux_count OR count EQUAL 0)
    message(FATAL_ERROR "compare_under_wine: ${count} Windows lookups, ${linux_count} Linux lookups")
  endif()
  # The documented differences: "windows: <line>" / "linux: <line>" pairs.
  file(STRINGS "${DIFFERENCES}" documented REGEX "^(windows|linux): ")
  set(expected_windows "")
  set(expected_linux "")
  foreach(entry IN LISTS documented)
    if(entry MATCHES "^windows: (.*)$")
      list(APPEND expected_windows "${CMAKE_MATCH_1}")
    elseif(entry MATCHES "^linux: (.*)$")
      list(APPEND expected_linux "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(found_windows "")
  set(found_linux "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET windows_values ${i} w)
    list(GET linux_values ${i} l)
    if(NOT w STREQUAL l)
      list(APPEND found_windows "${w}")
      list(APPEND found_linux "${l}")
    endif()
  endforeach()
  if(NOT found_windows STREQUAL expected_windows OR NOT found_linux STREQUAL expected_linux)
    set(text "")
    list(LENGTH found_windows n)
    if(n GREATER 0)
      math(EXPR last "${n} - 1")
      foreach(i RANGE ${last})
        list(GET found_windows ${i} w)
        list(GET found_linux ${i} l)
        string(APPEND text "\n  windows: ${w}\n  linux: ${l}")
      endforeach()
    endif()
    message(FATAL_ERROR "compare_under_wine: the INI readers differ other than documented in "
      "${DIFFERENCES}. Differences found:${text}\n(outputs kept in ${WORK_DIR})")
  endif()
  list(LENGTH found_windows n)
  message(STATUS "compare_under_wine: ${count} lookups; all equal but the ${n} documented platform differences")
else()
  message(STATUS "compare_under_wine: ${file_count} files identical between Windows (Wine) and Linux")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
