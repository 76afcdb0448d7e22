# Compiler settings shared by every target.
#
# Floating point is kept strict everywhere: the renderer's pixels depend on
# every rounding step, so a fused multiply-add, reassociation or x87 excess
# precision would move lines. -ffp-contract=off forbids fusing, no fast-math
# flag is ever added, and 32-bit x86 computes doubles with SSE2.

add_compile_options(-ffp-contract=off)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# No folder of the build in what it makes (__FILE__ in logging macros,
# debugging information): the same commit gives the same files from any
# clone. The presets' build folders lie inside the source folder; for their
# files the later, longer map applies.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")

# Applies the project's warning policy to one target.
function(morvane_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MORVANE_PEDANTIC)
    target_compile_options(${target} PRIVATE
      -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
      -Wcast-align -Wdouble-promotion)
  endif()
  if(MORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
