# Regenerates a committed file with its generator and fails when the result
# differs: the tables and hard cases must be what their scripts make.
#
#   cmake -DPYTHON=<python3> -DGENERATOR=<script> -DTARGET=<committed file>
#         [-DINPUT_FROM=<file to take arguments from>] -DOUTPUT=<scratch> -P check_generated.cmake
#
# Exits with "skipped:" when python3 or its mpmath module is missing.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${PYTHON}" -c "import mpmath" RESULT_VARIABLE has_mpmath
  OUTPUT_QUIET ERROR_QUIET)
if(NOT PYTHON OR NOT has_mpmath EQUAL 0)
  message("skipped: python3 with mpmath is needed (python3-mpmath)")
  return()
endif()

set(input "")
if(INPUT_FROM)
  # The hard-case generator takes the arguments already in the header.
  file(STRINGS "${INPUT_FROM}" lines REGEX "^    \\{\"(sin|cos|log)\", ")
  set(arguments "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^    \\{\"([a-z]+)\", ([^,]+),")
      string(APPEND arguments "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
  set(input "${OUTPUT}.input")
  file(WRITE "${input}" "${arguments}")
else()
  set(input "/dev/null")
endif()
execute_process(COMMAND "${PYTHON}" "${GENERATOR}" INPUT_FILE "${input}" OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_generated: ${GENERATOR} failed (${rc})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${TARGET}" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "check_generated: ${TARGET} differs from what ${GENERATOR} makes (${OUTPUT})")
endif()
message(STATUS "check_generated: ${TARGET} is what ${GENERATOR} makes")
