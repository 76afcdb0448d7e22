// Double-to-integer conversion for every place where geometry becomes an
// integer: pixel coordinates, the shapes' implicit tests, the ring
// primitives' vertices.
//
// The rule is truncation toward zero: 2.9 -> 2, -2.9 -> -2, -0.5 -> 0.
// A plain static_cast<int32_t> does exactly that for every value that fits,
// but is undefined behaviour for NaN, the infinities and anything outside
// the signed 32-bit range. Those cases get a defined answer here instead:
//
//   NaN                                   -> 0
//   value >= 2147483648 (and +infinity)   -> 2147483647  (saturated)
//   value <= -2147483649 (and -infinity)  -> -2147483648 (saturated)
//
// Values in (-2147483649, -2147483648] truncate to -2147483648 as usual.
#ifndef MORVANE_NUMERIC_TRUNCATE_H
#define MORVANE_NUMERIC_TRUNCATE_H

#include <cstdint>
#include <limits>

namespace morvane {

constexpr std::int32_t TruncateToInt32(double value) noexcept {
    // Written as two range tests that NaN fails, so NaN falls through to 0.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::int32_t>(value);
    }
    if (value >= 2147483648.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483649.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return 0;
}

// TruncateToInt32 for a value the caller has shown to lie strictly inside
// (-2^31 - 1, 2^31): there the plain conversion is defined and gives the
// same result, and, having no branch, compilers turn a loop of it into
// vector instructions. A value outside the range is undefined behaviour.
constexpr std::int32_t TruncateWithinInt32(double value) noexcept {
    return static_cast<std::int32_t>(value);
}

}  // namespace morvane

#endif  // MORVANE_NUMERIC_TRUNCATE_H
