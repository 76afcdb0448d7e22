// The fast halves of the portable sine, cosine and logarithm, on their own.
//
//     FastResult s = SineFastPath(x);
//     if (s.certain) { /* s.value is Sine(x) */ }
//
// Each computes its function in double arithmetic together with a proven
// bound on its error, and reports whether that bound settles the rounding:
// when `certain` is true, `value` is the correctly rounded result, equal to
// what numeric/portable_math.h returns; otherwise the functions there fall
// back to numeric/accurate_math.h. The tests and benchmarks use these to
// count how often the fallback runs and to check the two halves against
// each other. For infinities and NaN, and for logarithms of zero and
// negative numbers, `certain` is false (the accurate path gives the special
// values); the sine and cosine of tiny angles (zero included) are certain.
#ifndef MORVANE_NUMERIC_FAST_PATH_H
#define MORVANE_NUMERIC_FAST_PATH_H

namespace morvane {

struct FastResult {
    double value;
    bool certain;
};

FastResult SineFastPath(double x) noexcept;
FastResult CosineFastPath(double x) noexcept;
FastResult LogFastPath(double x) noexcept;

// NaturalLog as compiled for the baseline instruction set, the copy that
// runs where the loader does not pick another (numeric/portable_math.cpp,
// MORVANE_WITH_AVX_CLONE); the tests check that the two give the same bits.
double BaselineNaturalLog(double x) noexcept;

}  // namespace morvane

#endif  // MORVANE_NUMERIC_FAST_PATH_H
