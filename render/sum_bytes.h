// Byte-run sums with which the frame renderer measures spectrum bands.
//
// Every byte is read as unsigned (0x80 is 128, never -128). The sums are
// accumulated modulo 2^32, so no input overflows: a run short enough to be
// useful (fewer than 8421504 bytes) gives the exact sum.
#ifndef MORVANE_RENDER_SUM_BYTES_H
#define MORVANE_RENDER_SUM_BYTES_H

#include <cstdint>

namespace morvane {

// The sum of the `count` bytes from `bytes` on. A count of 0 or less gives 0
// and reads nothing. Reads nothing else and changes nothing.
std::int32_t SumBytes(const std::uint8_t* bytes, std::int32_t count);

// The sum of the bytes at offsets 0, step, 2 * step, ... below `length`.
// A length of 0 gives 0. A step of 0 would never advance; it reads nothing
// and gives 0.
std::uint32_t SumBytesStrided(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t step);

}  // namespace morvane

#endif  // MORVANE_RENDER_SUM_BYTES_H
