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

# The flags of everything that ends up inside the module: each library it is
# made of (numeric/, ini/, geometry/, render/, module/) links this target
# PRIVATE, so that its one archive is built with them and serves the module,
# the unit tests and every other user alike. No exceptions and no RTTI (the
# module has neither), hidden visibility (the module exports QueryModule
# alone). And sqrt never sets errno: without -fno-math-errno the compiler
# follows its inline square root with a call into the C runtime for
# negative inputs, which on 32-bit Windows is an x87 routine. Results are
# unchanged.
add_library(morvane_module_flags INTERFACE)
target_compile_options(morvane_module_flags INTERFACE
  -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden -fno-math-errno)
# In WebAssembly, 128-bit SIMD (render/ walks a line's two ends and
# converts points to pixels in vector lanes there) and link-time
# optimisation: the page's Render takes 1.45 times native without them,
# 1.06 with (docs/web.md, "Speed"). Lanes of doubles are IEEE doubles, and
# without FMA or reassociation the pixels stay the native module's.
if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  target_compile_options(morvane_module_flags INTERFACE -msimd128 -flto)
endif()

# What code that calls the module's classes with virtual functions (the
# shapes and cameras of geometry/) needs: the sanitizers' vptr check looks
# up the RTTI of the class called, which those classes do not have. The
# libraries that declare them pass this on to their users (their own code
# has no RTTI to check against in the first place).
add_library(morvane_module_classes INTERFACE)
if(MORVANE_SANITIZE)
  target_compile_options(morvane_module_classes INTERFACE -fno-sanitize=vptr)
endif()
