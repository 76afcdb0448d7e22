#include "render/sum_bytes.h"

namespace morvane {

std::int32_t SumBytes(const std::uint8_t* bytes, std::int32_t count) {
    // Unsigned accumulation: wraps instead of overflowing on absurd counts.
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return static_cast<std::int32_t>(sum);
}

std::uint32_t SumBytesStrided(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t step) {
    if (step == 0) {
        return 0;
    }
    std::uint32_t sum = 0;
    // The offset is 64-bit so that offset + step cannot wrap back below
    // length and loop for ever.
    for (std::uint64_t offset = 0; offset < length; offset += step) {
        sum += bytes[offset];
    }
    return sum;
}

}  // namespace morvane
