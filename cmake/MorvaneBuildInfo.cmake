# Writes the program's build information (its version and the git revision
# of the checkout it is built from) into a C++ source, at every build, so
# that `morvane --version` names the commit the binary was made from.
#
#   cmake -DSOURCE_DIR=<checkout> -DVERSION=<x.y.z> -DTEMPLATE=<in>
#         -DOUTPUT=<cpp> -P MorvaneBuildInfo.cmake
#
# The revision is the abbreviated commit id, with "-dirty" when tracked
# files differ from it; it is empty outside a git checkout (a source
# archive) or without git. The output is rewritten only when its text
# changes, so an unchanged revision recompiles nothing.
cmake_minimum_required(VERSION 3.25)

set(MORVANE_VERSION "${VERSION}")
set(MORVANE_REVISION "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND commit MATCHES "^[0-9a-f]+$")
    set(MORVANE_REVISION "${commit}")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain
        --untracked-files=no
      OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND NOT changes STREQUAL "")
      string(APPEND MORVANE_REVISION "-dirty")
    endif()
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
