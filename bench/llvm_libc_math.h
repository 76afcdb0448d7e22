// LLVM libc's correctly rounded sin, cos, sincos and log (Debian's
// libllvmlibc-19-dev, x86-64 only), as the maths benchmark measures them.
//
// The library is a static archive whose members define the C names (sin,
// log, ...) next to their own namespaced ones; linked as it is, it would
// replace glibc's functions for the whole program, the benchmark's glibc
// columns included. bench/CMakeLists.txt therefore copies only the members
// these four need and renames their C symbols to the names below (objcopy
// --redefine-sym). Built only when the archive is found
// (MORVANE_BENCH_LLVM_LIBC); a reference to measure against, never linked
// into the module or the host.
#ifndef MORVANE_BENCH_LLVM_LIBC_MATH_H
#define MORVANE_BENCH_LLVM_LIBC_MATH_H

extern "C" {
double morvane_llvm_libc_sin(double x);
double morvane_llvm_libc_cos(double x);
void morvane_llvm_libc_sincos(double x, double* sine, double* cosine);
double morvane_llvm_libc_log(double x);
}

#endif  // MORVANE_BENCH_LLVM_LIBC_MATH_H
