// Seeded random lines and buffer shapes for the raster suites: every kind
// of line that has tripped a line rasteriser (short, long, steep, crossing
// the buffer, ends far outside, negative coordinates, coincident ends, ends
// anywhere in the 32-bit range), and buffers of every awkward shape.
#ifndef MORVANE_TESTS_RENDER_LINE_CASES_H
#define MORVANE_TESTS_RENDER_LINE_CASES_H

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace morvane::testing {

struct BufferShape {
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
};

inline std::ostream& operator<<(std::ostream& out, const BufferShape& s) {
    return out << s.width << "x" << s.height << " pitch " << s.pitch;
}

struct Line {
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t x1;
    std::int32_t y1;
};

inline std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "(" << l.x0 << ", " << l.y0 << ") -> (" << l.x1 << ", " << l.y1 << ")";
}

inline std::int64_t StepCount(const Line& l) {
    const std::int64_t dx = std::int64_t{l.x1} - l.x0;
    const std::int64_t dy = std::int64_t{l.y1} - l.y0;
    const std::int64_t ax = dx < 0 ? -dx : dx;
    const std::int64_t ay = dy < 0 ? -dy : dy;
    return ax > ay ? ax : ay;
}

// Empty, negative, one-pixel, padded, bottom-up (negative pitch) and
// single-row or single-column buffers.
inline std::vector<BufferShape> AwkwardBufferShapes() {
    return {{0, 0, 0},     {0, 9, 16},  {9, 0, 9},    {-5, 9, 9},   {9, -3, 9},
            {-1, -1, -1},  {1, 1, 1},   {37, 23, 37}, {37, 23, 53}, {37, 23, -37},
            {29, 41, -40}, {64, 1, 64}, {1, 64, 1},   {1, 64, -3}};
}

// Deterministic on every standard library: draws straight from the engine.
class LineGenerator {
  public:
    explicit LineGenerator(std::uint64_t seed) : engine_(seed) {}

    std::int32_t Uniform(std::int64_t lo, std::int64_t hi) {
        const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(engine_() % span));
    }

    std::int32_t Any() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(engine_())); }

    // `count` lines of each kind around a buffer of the given size.
    std::vector<Line> Lines(std::int32_t width, std::int32_t height, int count) {
        constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
        constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
        const std::int64_t w = width > 0 ? width : 12;
        const std::int64_t h = height > 0 ? height : 12;
        std::vector<Line> lines;
        for (int k = 0; k < count; ++k) {
            // Short, around and across the edges.
            const std::int32_t sx = Uniform(-5, w + 4);
            const std::int32_t sy = Uniform(-5, h + 4);
            lines.push_back({sx, sy, sx + Uniform(-10, 10), sy + Uniform(-10, 10)});
            // Long, ends within a few buffer sizes.
            lines.push_back({Uniform(-2 * w, 3 * w), Uniform(-2 * h, 3 * h), Uniform(-2 * w, 3 * w),
                             Uniform(-2 * h, 3 * h)});
            // Steep and nearly flat.
            const std::int32_t px = Uniform(-3, w + 2);
            lines.push_back({px, Uniform(-3 * h, h), px + Uniform(-3, 3), Uniform(0, 4 * h)});
            const std::int32_t py = Uniform(-3, h + 2);
            lines.push_back({Uniform(-3 * w, w), py, Uniform(0, 4 * w), py + Uniform(-3, 3)});
            // Crossing the buffer from one side to the other.
            lines.push_back(
                {Uniform(-3 * w, -1), Uniform(-h, 2 * h), Uniform(w, 4 * w), Uniform(-h, 2 * h)});
            lines.push_back(
                {Uniform(-w, 2 * w), Uniform(h, 4 * h), Uniform(-w, 2 * w), Uniform(-3 * h, -1)});
            // Ends far outside.
            lines.push_back({Uniform(-20000, 20000), Uniform(-20000, 20000), Uniform(-20000, 20000),
                             Uniform(-20000, 20000)});
            // Negative coordinates, just off the top-left corner.
            lines.push_back({Uniform(-40, 2), Uniform(-40, 2), Uniform(-40, 2), Uniform(-40, 2)});
            // Coincident ends.
            const std::int32_t cx = Uniform(-2, w + 1);
            const std::int32_t cy = Uniform(-2, h + 1);
            lines.push_back({cx, cy, cx, cy});
            // Anywhere in the 32-bit range.
            lines.push_back({Any(), Any(), Any(), Any()});
            // One end anywhere, the other in or next to the buffer.
            lines.push_back({Any(), Any(), Uniform(-2, w + 1), Uniform(-2, h + 1)});
            // Across the whole range on a short axis that runs near the buffer.
            lines.push_back({kMin + Uniform(0, 3), Uniform(-3, h + 2), kMax - Uniform(0, 3),
                             Uniform(-3, h + 2)});
            lines.push_back({Uniform(-3, w + 2), kMax - Uniform(0, 3), Uniform(-3, w + 2),
                             kMin + Uniform(0, 3)});
        }
        // The corners of the 32-bit range.
        for (const std::int32_t a : {kMin, kMax}) {
            for (const std::int32_t b : {kMin, kMax}) {
                lines.push_back({a, b, b, a});
                lines.push_back({a, a, b, b});
                lines.push_back({a, 0, b, 1});
                lines.push_back({0, a, 1, b});
            }
        }
        lines.push_back({kMin, 5, kMax, 7});
        // Either side of n = 2^30, where the stepper changes integer width.
        for (const std::int32_t n : {(1 << 30) - 1, 1 << 30}) {
            const std::int32_t a0 = -(1 << 29) + Uniform(0, 3);
            lines.push_back({a0, Uniform(-3, h + 2), a0 + n, Uniform(-3, h + 2)});
            lines.push_back({Uniform(-3, w + 2), a0 + n, Uniform(-3, w + 2), a0});
            lines.push_back({a0, a0, a0 + n, a0 + n});
            lines.push_back({a0 + n, a0, a0, a0 + n});
        }
        return lines;
    }

  private:
    std::mt19937_64 engine_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_RENDER_LINE_CASES_H
