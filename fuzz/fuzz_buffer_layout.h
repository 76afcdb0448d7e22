// The buffer layout a fuzz target draws into, taken from its input.
//
// Sizes are bounded so that one input stays cheap (at most kMaxPixels
// pixels), but every kind of layout is reachable: sizes of 0, 1 and below
// zero, odd row padding, bottom-up rows (negative pitch), wide single rows
// and tall single columns. When the rectangle is empty the pitch is an
// arbitrary 32-bit value, since nothing may be written through it.
#ifndef MORVANE_FUZZ_FUZZ_BUFFER_LAYOUT_H
#define MORVANE_FUZZ_FUZZ_BUFFER_LAYOUT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "tools/validator/fenced_buffer.h"

namespace morvane::fuzz {

inline constexpr std::int64_t kMaxPixels = 1 << 14;

inline morvane::testing::BufferLayout ConsumeBufferLayout(FuzzedDataProvider& input) {
    morvane::testing::BufferLayout shape;
    shape.width = input.ConsumeIntegralInRange<std::int32_t>(-3, 1024);
    shape.height = input.ConsumeIntegralInRange<std::int32_t>(-3, 1024);
    const auto padding = input.ConsumeIntegralInRange<std::int32_t>(0, 7);
    const bool bottomUp = input.ConsumeBool();
    if (shape.width <= 0 || shape.height <= 0) {
        shape.pitch = input.ConsumeIntegral<std::int32_t>();
        return shape;
    }
    if (std::int64_t{shape.width} * shape.height > kMaxPixels) {
        shape.height = static_cast<std::int32_t>(kMaxPixels / shape.width);
    }
    shape.pitch = shape.width + padding;
    if (bottomUp) {
        shape.pitch = -shape.pitch;
    }
    return shape;
}

}  // namespace morvane::fuzz

#endif  // MORVANE_FUZZ_FUZZ_BUFFER_LAYOUT_H
