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

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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

#if defined(__wasm_simd128__)
// TruncateWithinInt32 of both lanes of a vector of two doubles, in
// WebAssembly, into 32-bit lanes 0 and 1 of the result (lanes 2 and 3 hold
// copies). Its compiler converts a vector one lane at a time, with range
// tests, and a browser makes each of those several instructions more; this
// takes three instructions for both lanes. Truncated, a lane holds an
// integer t with |t| < 2^31; t + 1.5 * 2^52 lies in [2^52, 2^53), where
// doubles are the integers, so the sum is exact, and its 52 bits of
// mantissa hold 2^51 + t, whose low 32 bits are t in two's complement.
inline v128_t TruncateWithinInt32Lanes(v128_t values) noexcept {
    const v128_t placed =
        wasm_f64x2_add(wasm_f64x2_trunc(values), wasm_f64x2_splat(6755399441055744.0));
    return wasm_i32x4_shuffle(placed, placed, 0, 2, 0, 2);
}
#endif

}  // namespace morvane

#endif  // MORVANE_NUMERIC_TRUNCATE_H
