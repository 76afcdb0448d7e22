// Reduction of a large angle to the nearest point of a grid of quarter-turn
// fractions, exact to about 100 bits for every finite double.
//
//     GridReduction g = ReduceLargeArgument(x, 7);
//     // x = g.index * step + g.remainder (mod a whole turn),
//     // step = (pi/2) / 2^7, |g.remainder| <= step / 2, g.index in [0, 512)
//
// x * (2/pi) * 2^stepBits is formed in integer arithmetic from the bits of
// x and a 1536-bit expansion of 2/pi (Payne and Hanek's method): only a
// 288-bit window of 2/pi takes part (the bits before it add whole turns,
// those after it less than 2^-195 of a step), so the cost is the same for
// 1e7 as for 1e308. The first 192 bits of the fraction left after rounding
// to the nearest grid point are then scaled by the step in double-double
// arithmetic.
//
// Accuracy: the remainder's relative error is below 2^-100 as long as it is
// above 2^-88 grid steps, which holds for every double (the closest that a
// double comes to a multiple of pi/2 is about 2^-61 radians); below that the
// absolute error stays under 2^-190 steps.
#ifndef MORVANE_NUMERIC_LARGE_ARGUMENT_REDUCTION_H
#define MORVANE_NUMERIC_LARGE_ARGUMENT_REDUCTION_H

#include <cstdint>

#include "numeric/double_double.h"

namespace morvane {

struct GridReduction {
    std::uint32_t index;     // nearest grid point, modulo the 4 * 2^stepBits of a turn
    DoubleDouble remainder;  // x - index * step, in radians
};

// For finite x with |x| >= 2^22 and stepBits from 0 to 7.
GridReduction ReduceLargeArgument(double x, int stepBits) noexcept;

}  // namespace morvane

#endif  // MORVANE_NUMERIC_LARGE_ARGUMENT_REDUCTION_H
