// Double-precision sine, cosine and natural logarithm computed with plain
// IEEE-754 operations only, so that the module gets bit-for-bit the same
// result on every platform it is built for.
//
//     double s = morvane::Sine(x);        // x in radians
//     double c = morvane::Cosine(x);
//     double l = morvane::NaturalLog(x);  // x > 0
//
// Why the C runtime's functions are not used: the 32-bit Windows build links
// MinGW-w64's sin, cos and log, which run on the x87 unit (fsin, fcos with
// its 66-bit value of pi, fyl2x). Near multiples of pi their results differ
// from glibc's by millions of units in the last place (sin(3.14159265359)
// is -2.06823107110214e-13 on glibc, -2.06823111154747e-13 there), and
// elsewhere by a unit in the last place in about one case in a hundred;
// any such difference can move a pixel.
// These functions replace them on every platform, so Linux and Windows draw
// the same frames.
//
// Method. Sine and Cosine reduce x to r = x - n * pi/2 with |r| <= pi/4,
// carried as a double-double (an unevaluated sum of two doubles, about 106
// bits), using pi/2 split into five 25-bit parts so that every product
// n * part is exact; then they sum the Taylor series of sin or cos in
// double-double arithmetic and round once. NaturalLog splits x into 2^k * m
// with m in [sqrt(2)/2, sqrt(2)) and sums k * ln 2 + 2 atanh((m - 1) / (m + 1))
// the same way. Every operation is a double add, subtract, multiply or
// divide in a fixed order (the build forbids fused multiply-adds and x87
// arithmetic), so the results cannot depend on the compiler's or the
// runtime's maths library.
//
// Accuracy: the double-double result is good to about 80 bits before the
// final rounding, so the returned double is the correctly rounded value
// unless the exact value lies extremely close to the midpoint between two
// doubles. No such argument was found among 550 000 tried against a
// 300-bit reference, the renderer's arguments included (largest error
// 0.5000 ulp; see docs/windows.md). This holds for
//   Sine, Cosine: |x| < 4.2e8 (n below 2^28). Larger finite arguments give
//                 NaN: the reduction would no longer be exact, and the
//                 renderer's arguments stay below 5e6 radians.
//   NaturalLog:   every positive double, subnormals included.
// Special values: Sine(+-0) = +-0, Cosine(0) = 1; infinities and NaN give
// NaN; NaturalLog(0) = -infinity, NaturalLog(negative) = NaN,
// NaturalLog(+infinity) = +infinity, NaturalLog(1) = 0.
#ifndef MORVANE_NUMERIC_PORTABLE_MATH_H
#define MORVANE_NUMERIC_PORTABLE_MATH_H

namespace morvane {

double Sine(double x) noexcept;
double Cosine(double x) noexcept;
double NaturalLog(double x) noexcept;

}  // namespace morvane

#endif  // MORVANE_NUMERIC_PORTABLE_MATH_H
