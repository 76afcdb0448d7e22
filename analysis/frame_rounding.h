// The integer rounding shared by the frame positions and the time stamps.
#ifndef MORVANE_ANALYSIS_FRAME_ROUNDING_H
#define MORVANE_ANALYSIS_FRAME_ROUNDING_H

#include <cstdint>

#include "analysis/frame_rate.h"

namespace morvane {

// Rounds a non-negative quotient num / den (den > 0) to the nearest integer,
// halves upwards, in integer arithmetic.
constexpr std::int64_t RoundedQuotient(std::int64_t num, std::int64_t den) {
    return (num / den) + ((num % den) * 2 >= den ? 1 : 0);
}

// Rounds to the nearest 64-bit integer (halves away from zero), saturating
// outside the range and giving 0 for NaN, in the spirit of TruncateToInt32.
std::int64_t RoundToInt64(long double value);

// round(index * sampleRate / rate), halves up: exact in integers while
// twice index * sampleRate * rate.denominator fits in 64 bits, in long
// double beyond. For an index of at least 0 and a rate and sample rate that
// are positive, which every caller has checked (FramePosition, FrameTiming);
// 0 for anything else, so that nothing here can divide by zero.
std::int64_t RoundedPosition(std::int64_t index, FrameRate rate, int sampleRate);

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_FRAME_ROUNDING_H
