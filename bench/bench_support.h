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

// The word offsets (x + y * width, pitch equal to width) that the literal
// stepping rule writes for the line from (x0, y0) to (x1, y1), in step
// order: what the floor benchmarks store, precomputed. Only the steps whose
// long-axis coordinate lies inside the buffer are walked.
template <typename Offset>
void AppendLiteralLineOffsets(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                              std::int32_t width, std::int32_t height,
                              std::vector<Offset>& offsets) {
    const std::int64_t dx = std::int64_t{x1} - x0;
    const std::int64_t dy = std::int64_t{y1} - y0;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    const std::int64_t n = std::max(adx, ady);
    const bool alongX = adx >= ady;
    const std::int64_t from = alongX ? x0 : y0;
    const std::int64_t size = alongX ? width : height;
    const bool rising = (alongX ? dx : dy) >= 0;
    const std::int64_t first = std::max<std::int64_t>(0, rising ? -from : from - (size - 1));
    const std::int64_t last = std::min<std::int64_t>(n, rising ? size - 1 - from : from);
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t x = n == 0 ? x0 : ((n - i) * x0 + i * x1) / n;
        const std::int64_t y = n == 0 ? y0 : ((n - i) * y0 + i * y1) / n;
        if (x >= 0 && x < width && y >= 0 && y < height) {
            offsets.push_back(static_cast<Offset>(x + y * width));
        }
    }
}

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_BENCH_SUPPORT_H
