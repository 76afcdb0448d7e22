// The slow, accurate half of the portable maths: sine, cosine and natural
// logarithm summed as Taylor series in double-double arithmetic (about 80
// correct bits) and rounded once. numeric/portable_math.cpp calls these
// only when its fast path cannot be sure of its rounding; tests call them to
// check that the two halves agree.
//
// Method. Sine and Cosine reduce x to r = x - n * pi/2 with |r| <= pi/4,
// carried as a double-double: below 2^28 * pi/2 with pi/2 split into five
// 25-bit parts, so that every product n * part is exact; above it with the
// large-argument reduction (numeric/large_argument_reduction.h). Then they
// sum the Taylor series of sin or cos and round once. AccurateLog splits x
// into 2^k * m with m in [sqrt(2)/2, sqrt(2)) and sums k * ln 2 +
// 2 atanh((m - 1) / (m + 1)) the same way.
//
// Special values as for the functions of numeric/portable_math.h.
#ifndef MORVANE_NUMERIC_ACCURATE_MATH_H
#define MORVANE_NUMERIC_ACCURATE_MATH_H

namespace morvane {

double AccurateSine(double x) noexcept;
double AccurateCosine(double x) noexcept;
double AccurateLog(double x) noexcept;

}  // namespace morvane

#endif  // MORVANE_NUMERIC_ACCURATE_MATH_H
