// Double-precision sine, cosine and natural logarithm, correctly rounded and
// computed with plain IEEE-754 operations only, so that the module gets bit
// for bit the same result on every platform it is built for.
//
//     double s = morvane::Sine(x);        // x in radians, any double
//     double c = morvane::Cosine(x);
//     morvane::SineCosine(x, &s, &c);     // both, sharing one reduction
//     double l = morvane::NaturalLog(x);  // x > 0
//
// Why the C runtime's functions are not used: the 32-bit Windows build links
// MinGW-w64's sin, cos and log, which run on the x87 unit (fsin, fcos with
// its 66-bit value of pi, fyl2x). Near multiples of pi their results differ
// from glibc's by millions of units in the last place (sin(3.14159265359)
// is -2.06823107110214e-13 on glibc, -2.06823111154747e-13 there), and
// elsewhere by a unit in the last place in about one case in a hundred;
// glibc itself misrounds about one argument in a thousand. Any such
// difference can move a pixel. These functions replace them on every
// platform, so Linux and Windows draw the same frames.
//
// Method: a fast path, and an accurate path for the rare cases that the
// fast one cannot settle (numeric/fast_path.h, numeric/accurate_math.h).
//   Sine, Cosine: x = i * pi/256 + r, |r| <= pi/512, reduced by three
//     exact Cody-Waite steps below 6.3e6 and by Payne and Hanek's method
//     (numeric/large_argument_reduction.h) above; sin(i pi/256) and
//     cos(i pi/256) come from a table, and sin x = A cos r + B sin r is
//     summed with its leading part exact and short Taylor series for
//     cos r - 1 and sin r - r. SineCosine computes the two side by side
//     in pairs of doubles (the halves of an SSE2 register on x86), each
//     half operated on exactly as a double, for little more than the cost
//     of one. Where the
//     result is tiny next to the reduction's error (x near a multiple of
//     pi/2), the reduction is redone with pi/256 to 160 bits before giving
//     up on the fast path.
//   NaturalLog: x = 2^k m with m in [1, 2), m c = 1 + z with c from a
//     table and |z| < 2^-9.99, ln x = k ln 2 - ln c + ln(1 + z), k ln 2
//     and -ln c from tables as well and the leading part exact; a shorter
//     series is tried first. For x within 2^-10 of 1, ln(1 + f) with
//     f = x - 1 exact, f - fh^2 / 2 exact (fh the upper half of f), and a
//     bound relative to the result.
// Each fast path carries a proven bound on its error (derived in
// numeric/portable_math.cpp: 2^-64 of the result for the sine and cosine;
// 2^-62.5, then 2^-70, absolute for the logarithm; 2^-61 f^2 + 2^-104 |f|
// near 1) and returns its result only when every value within that bound
// rounds to the same double. Otherwise, for about one sine or cosine in
// 1 200 (one in 4 000 within 8 ulp of a multiple of pi/2) and under one
// logarithm in 50 000 (near 1, those of the doubles a few ulp from 1 that
// lie within 2^-50 ulp of a midpoint), the value is recomputed as a
// double-double Taylor series (about 80 correct bits) and rounded once.
// Every operation is a double add, subtract, multiply or divide, or an
// integer operation, in a fixed order (the build forbids fused
// multiply-adds and x87 arithmetic); no long double, no fma, no call into
// the C library, no heap, no mutable state, tables that are constexpr. The
// results therefore cannot depend on the compiler or the runtime. (On
// x86-64 Linux, NaturalLog is compiled for SSE2 and for AVX and the
// dynamic loader picks the copy the CPU can run: the same operations in
// the same order, so the same bits.)
//
// Accuracy: correctly rounded (to nearest, ties to even) for every argument
// tried, over millions against a 113-bit reference and the hardest known
// cases (tests/numeric/portable_math_reference_test.cpp); the fast path is
// correct by proof, the accurate path is good to about 80 bits, so it could
// misround only a value within 2^-80 of a midpoint between two doubles.
// Range and special values:
//   Sine, Cosine: every finite x (the reduction is exact up to 1.8e308);
//                 Sine(+-0) = +-0, Cosine(+-0) = 1; infinities and NaN
//                 give NaN.
//   NaturalLog:   every positive double, subnormals included;
//                 NaturalLog(1) = 0, NaturalLog(+-0) = -infinity,
//                 NaturalLog(+infinity) = +infinity, negative and NaN
//                 arguments give NaN.
// SineCosine(x, &s, &c) stores exactly Sine(x) and Cosine(x).
//
// Speed (bench/portable_math_bench.cpp; figures in docs/performance.md,
// "Maths", x86-64): Sine, Cosine and SineCosine take less time than glibc's
// sin, cos and sincos on every range the renderer and the frame analysis
// use, in throughput and in latency, and about 2x glibc's within a few ulp
// of a multiple of pi/2; for |x| <= pi/4 their latency is 1.1x to 1.4x
// glibc's. NaturalLog takes less time than glibc's log, which uses fused
// multiply-adds on a CPU that has them: 0.96x to 0.99x in throughput and
// 0.92x in latency; its SSE2 copy, for CPUs without AVX, 1.0x to 1.02x,
// and 0.86x to 0.91x glibc's own code without fused multiply-adds, which
// glibc runs on such CPUs; 2.5x near 1. The accurate path alone costs
// about 130 ns (trigonometry) and 190 ns (logarithm) a call.
#ifndef MORVANE_NUMERIC_PORTABLE_MATH_H
#define MORVANE_NUMERIC_PORTABLE_MATH_H

namespace morvane {

double Sine(double x) noexcept;
double Cosine(double x) noexcept;
// sine and cosine must not be null.
void SineCosine(double x, double* sine, double* cosine) noexcept;
double NaturalLog(double x) noexcept;

}  // namespace morvane

#endif  // MORVANE_NUMERIC_PORTABLE_MATH_H
