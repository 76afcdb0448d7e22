// Shared pieces of the benchmarks: a plain frame buffer and the digest that
// every benchmark compares with its oracle's, so that a fast but wrong
// variant cannot report a figure unnoticed.
#ifndef MORVANE_BENCH_BENCH_SUPPORT_H
#define MORVANE_BENCH_BENCH_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::bench {

// A top-down frame buffer with pitch equal to width, cleared to 0.
class FrameBufferStorage {
  public:
    FrameBufferStorage(std::int32_t width, std::int32_t height)
        : width_(width),
          height_(height),
          words_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u) {}

    std::uint32_t* pixels() { return words_.data(); }
    const std::uint32_t* pixels() const { return words_.data(); }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t pitch() const { return width_; }
    void Clear() { std::fill(words_.begin(), words_.end(), 0u); }

  private:
    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint32_t> words_;
};

// FNV-1a over the rectangle's pixels, row by row, Width words per row.
inline std::uint64_t Digest(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                            std::int32_t pitch) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* row =
            pixels + static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(pitch);
        for (std::int32_t x = 0; x < width; ++x) {
            for (int shift = 0; shift < 32; shift += 8) {
                hash ^= (row[x] >> shift) & 0xFFu;
                hash *= 0x100000001b3u;
            }
        }
    }
    return hash;
}

inline std::uint64_t Digest(const FrameBufferStorage& buffer) {
    return Digest(buffer.pixels(), buffer.width(), buffer.height(), buffer.pitch());
}

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_BENCH_SUPPORT_H
