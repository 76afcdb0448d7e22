// Double-double arithmetic: a value carried as the unevaluated sum hi + lo
// of two doubles (about 106 bits), built from the error-free
// transformations of Knuth and Dekker. Each is exact under round-to-nearest
// double arithmetic without fused multiply-adds (which the build forbids),
// so the results are the same on every platform.
#ifndef MORVANE_NUMERIC_DOUBLE_DOUBLE_H
#define MORVANE_NUMERIC_DOUBLE_DOUBLE_H

namespace morvane {

// An unevaluated sum hi + lo with |lo| <= half an ulp of hi.
struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, as the rounded sum and its rounding error.
constexpr DoubleDouble TwoSum(double a, double b) {
    const double sum = a + b;
    const double back = sum - a;
    return {sum, (a - (sum - back)) + (b - back)};
}

// TwoSum for |a| >= |b| (or a = 0): three operations instead of six.
constexpr DoubleDouble FastTwoSum(double a, double b) {
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// Splits a double into two halves of at most 26 significant bits each
// (Veltkamp), so that the product of two halves is exact.
constexpr DoubleDouble Split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double high = c - (c - a);
    return {high, a - high};
}

// a * b exactly, as the rounded product and its rounding error (Dekker).
constexpr DoubleDouble TwoProduct(double a, double b) {
    const double product = a * b;
    const DoubleDouble x = Split(a);
    const DoubleDouble y = Split(b);
    const double error = ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {product, error};
}

constexpr DoubleDouble Add(DoubleDouble x, DoubleDouble y) {
    DoubleDouble s = TwoSum(x.hi, y.hi);
    const DoubleDouble t = TwoSum(x.lo, y.lo);
    s = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(s.hi, s.lo + t.lo);
}

constexpr DoubleDouble Multiply(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble p = TwoProduct(x.hi, y.hi);
    return FastTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

}  // namespace morvane

#endif  // MORVANE_NUMERIC_DOUBLE_DOUBLE_H
