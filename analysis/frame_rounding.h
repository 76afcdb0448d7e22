// The integer rounding shared by the frame positions and the time stamps.
#ifndef MORVANE_ANALYSIS_FRAME_ROUNDING_H
#define MORVANE_ANALYSIS_FRAME_ROUNDING_H

#include <cstdint>

namespace morvane {

// Rounds a non-negative quotient num / den (den > 0) to the nearest integer,
// halves upwards, in integer arithmetic.
constexpr std::int64_t RoundedQuotient(std::int64_t num, std::int64_t den) {
    return (num / den) + ((num % den) * 2 >= den ? 1 : 0);
}

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_FRAME_ROUNDING_H
