/*
 * Rounds positions to whole samples, in integers where the products fit and through RoundToInt64
 * in long double where they do not.
 */
#include "analysis/frame_rounding.h"

#include <cmath>
#include <limits>

namespace morvane {

std::int64_t RoundToInt64(long double value) {
    constexpr long double kLimit = 9.2233720368547758e18L;  // 2^63
    // Written as a negation so that NaN, which fails both comparisons, enters this branch, misses
    // both limits and ends as 0.
    if (!(value > -kLimit && value < kLimit)) {
        if (value >= kLimit) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (value <= -kLimit) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return 0;
    }
    return std::llround(value);
}

std::int64_t RoundedPosition(std::int64_t index, FrameRate rate, int sampleRate) {
    if (index < 0 || rate.numerator < 1 || rate.denominator < 1 || sampleRate < 1) {
        return 0;
    }
    // index * sampleRate * denominator, doubled for the rounding, must fit.
    constexpr std::int64_t kHalf = std::numeric_limits<std::int64_t>::max() / 2;
    // Dividing the limit tests each product before it is made, so the tests themselves cannot
    // overflow; half the range leaves room for doubling.
    if (rate.denominator <= kHalf / sampleRate) {
        const std::int64_t perIndex = static_cast<std::int64_t>(sampleRate) * rate.denominator;
        if (index <= kHalf / perIndex) {
            return RoundedQuotient(index * perIndex, rate.numerator);
        }
    }
    return RoundToInt64(static_cast<long double>(index) * sampleRate *
                        static_cast<long double>(rate.denominator) /
                        static_cast<long double>(rate.numerator));
}

}  // namespace morvane
