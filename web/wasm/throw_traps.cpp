// The host's call timing (host/frame/frame_timing.cpp and
// analysis/frame_position.cpp) refuses a negative frame index or a rate
// that is not positive by throwing std::invalid_argument. WebAssembly has
// no exceptions in this toolchain (its C++ library is built without them),
// so analysis.wasm compiles those two files with -fexceptions only to take
// their throw statements, and a throw stops the program here with a trap.
// None can happen: the page's exports check the rates (CallsStart) and
// clamp every position to 0..2^53 (analysis_exports.cpp) before the timing
// sees them.
//
// The same for the C++ library's own failed checks (a string grown past its
// largest size): it reports them through abort_message, which would print
// to a standard error stream that a page does not have, and import the
// WASI functions to do it. Defined here, it traps instead.
#include <cstddef>

extern "C" {

void* __cxa_allocate_exception(std::size_t /*size*/) {
    __builtin_trap();
}

[[noreturn]] void __cxa_throw(void* /*exception*/, void* /*type*/, void (* /*destroy*/)(void*)) {
    __builtin_trap();
}

[[noreturn]] void abort_message(const char* /*format*/, ...) {
    __builtin_trap();
}

}  // extern "C"
