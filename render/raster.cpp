#include "render/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numeric/portable_math.h"
#include "numeric/truncate.h"
#include "render/line_walk.h"

// How DrawLine clips: both coordinates of a step are monotonic in i, so the
// steps that can land inside the buffer form one range, found up front (from
// the long axis directly, from the short axis by solving N(i) > -n, pixel
// >= 0, and N(i) < size * n, pixel < size, for i; each bound is solved from
// the end nearest to it, so that its product n * (distance to the edge)
// stays below 2^63). Only that range is walked (render/line_walk.h), from
// the quotient and remainder of the short axis's numerator at its first
// step, which are exact because C++ divides truncating.

namespace morvane {
namespace {

// A twentieth of 3.14159265359: twenty steps make half a turn, and each
// chord or stroke is drawn with its reflection through the centre.
constexpr double kRingStep = 0.1570796326795;
// The ring loops stop once the accumulated angle reaches 3.0, not pi: the
// twentieth sum of the step comes out as 3.1415926535899996, just below
// 3.14159265359, so a test against that pi would run a twenty-first step
// (one chord or stroke pair too many). 3.0 lies safely between the
// nineteenth sum (2.98) and the twentieth.
constexpr double kRingEnd = 3.0;

struct StepRange {
    std::int64_t first;
    std::int64_t last;
};

std::int64_t Abs64(std::int64_t v) {
    return v < 0 ? -v : v;
}

// Steps of the long axis that lie in [0, size).
StepRange LongAxisSteps(std::int64_t from, std::int64_t to, std::int64_t size) {
    if (to > from) {
        return {-from, size - 1 - from};
    }
    return {from - (size - 1), from};
}

// Steps of the short axis (from <= to) whose pixel lies in [0, size).
StepRange ShortAxisSteps(std::int64_t n, std::int64_t from, std::int64_t to, std::int64_t size) {
    if (to < 0 || from >= size) {
        return {1, 0};
    }
    const std::int64_t d = to - from;
    if (d == 0) {
        return {0, n};
    }
    // Pixel >= 0 iff N(i) > -n iff i * d > n * (-1 - b0); n * (-1 - b0) < 2^63.
    const std::int64_t first = from >= 0 ? 0 : n * (-1 - from) / d + 1;
    // Pixel < size iff N(i) < size * n; with j = n - i, N = n * b1 - j * d,
    // iff j * d > n * (b1 - size); n * (b1 - size) < 2^63.
    const std::int64_t last = to < size ? n : n - (n * (to - size) / d + 1);
    return {first, last};
}

// WalkLine in single registers where the line is short enough
// (render/line_walk.h).
template <typename Plot>
inline void WalkSteps(std::ptrdiff_t offset, std::ptrdiff_t majorStep, std::ptrdiff_t minorStep,
                      std::int64_t first, std::int64_t last, std::int64_t n, std::int64_t d,
                      std::int64_t r, bool reversed, Plot& plot) {
    if (n < (std::int64_t{1} << 30)) {
        WalkLine<ShortStep>(offset, majorStep, minorStep, static_cast<ShortStep>(first),
                            static_cast<ShortStep>(last), static_cast<ShortStep>(n),
                            static_cast<ShortStep>(d), static_cast<ShortStep>(r), reversed, plot);
    } else {
        WalkLine<std::int64_t>(offset, majorStep, minorStep, first, last, n, d, r, reversed, plot);
    }
}

// Walks the steps of the line that fall inside the buffer and hands each
// one's word offset and step index (counted from (x0, y0)) to plot.
template <typename Plot>
inline void StepLine(std::int32_t width, std::int32_t height, std::int32_t pitch, std::int32_t x0,
                     std::int32_t y0, std::int32_t x1, std::int32_t y1, Plot plot) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // Stopped here before any division.
    if (BeyondOneEdge(x0, y0, x1, y1, width, height)) {
        return;
    }
    const OrientedLine<std::int64_t> line =
        OrientLine<std::int64_t>(x0, y0, x1, y1, width, height, pitch);
    const std::int64_t n = line.n;
    if (n == 0) {
        // Coincident ends: the one point.
        if (x0 >= 0 && x0 < width && y0 >= 0 && y0 < height) {
            plot(line.StartOffset(), std::int64_t{0});
        }
        return;
    }
    const StepRange a = LongAxisSteps(line.majorFrom, line.majorTo, line.majorSize);
    const StepRange b = ShortAxisSteps(n, line.minorFrom, line.minorTo, line.minorSize);
    const std::int64_t first = std::max({std::int64_t{0}, a.first, b.first});
    const std::int64_t last = std::min({n, a.last, b.last});
    if (first > last) {
        return;
    }

    const std::int64_t d = line.d;
    // Quotient and remainder of the numerator at the first step walked; a
    // walk from step 0 needs no division, its numerator being n * from.
    std::int64_t q = line.minorFrom;
    std::int64_t r = 0;
    if (first != 0) {
        // Both products fit in int64: |(n - i) * b0| + |i * b1| <= n * 2^31.
        const std::int64_t numerator = (n - first) * line.minorFrom + first * line.minorTo;
        q = numerator / n;
        r = numerator % n;
    }
    const std::int64_t s = line.majorTo > line.majorFrom ? 1 : -1;
    std::ptrdiff_t offset =
        static_cast<std::ptrdiff_t>(line.majorFrom + s * first) * line.majorStride +
        static_cast<std::ptrdiff_t>(q) * line.minorStride;
    const std::ptrdiff_t majorStep = line.majorStep;
    const std::ptrdiff_t minorStep = line.minorStride;
    std::int64_t from = first;
    if (r < 0) {
        // -n < N < 0: the pixel is 0 until N reaches 0, k steps on (d > 0,
        // since N grows into the buffer). Those steps form a straight run;
        // the rest of the line starts from a remainder in [0, n), as the
        // walk requires.
        const std::int64_t k = std::min((d - 1 - r) / d, last + 1 - first);
        WalkSteps(offset, majorStep, minorStep, first, first + k - 1, n, std::int64_t{0},
                  std::int64_t{0}, line.reversed, plot);
        offset += static_cast<std::ptrdiff_t>(k) * majorStep;
        from = first + k;
        r += k * d;
    }
    WalkSteps(offset, majorStep, minorStep, from, last, n, d, r, line.reversed, plot);
}

// The gradient colour of an even step of n: each byte
// (c0 * (n - even) + c1 * even) / n, rounded down.
std::uint32_t GradientColourAt(std::uint32_t c0, std::uint32_t c1, std::int64_t even,
                               std::int64_t n) {
    if (even == 0) {
        return c0;
    }
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::int64_t b0 = (c0 >> shift) & 0xFFu;
        const std::int64_t b1 = (c1 >> shift) & 0xFFu;
        const auto b = static_cast<std::uint32_t>((b0 * (n - even) + b1 * even) / n);
        mixed |= b << shift;
    }
    return mixed;
}

// Vertex sums of the ring primitives wrap in 32-bit two's complement, as a
// 32-bit machine adds, instead of overflowing (undefined in C++).
std::int32_t Wrap(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// The offsets of one tangent stroke at angle theta: (a, b) on the circle,
// (c, d) along the tangent. -length is taken in double, so a length of
// INT32_MIN gives +2^31 * sin(theta) rather than an overflowing negation.
struct StrokeOffsets {
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
    std::int32_t d;
};

StrokeOffsets TangentStroke(std::int32_t radius, std::int32_t length, double theta) {
    return {TruncateToInt32(radius * Cosine(theta)), TruncateToInt32(radius * Sine(theta)),
            TruncateToInt32(-static_cast<double>(length) * Sine(theta)),
            TruncateToInt32(length * Cosine(theta))};
}

}  // namespace

void DrawLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
              std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::uint32_t colour) {
    StepLine(width, height, pitch, x0, y0, x1, y1,
             [pixels, colour](std::ptrdiff_t offset, std::int64_t) { pixels[offset] = colour; });
}

void DrawGradientLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                      std::int32_t pitch, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1, std::uint32_t startColour, std::uint32_t endColour) {
    const std::int64_t n = std::max(Abs64(std::int64_t{x1} - x0), Abs64(std::int64_t{y1} - y0));
    // The colour changes on even steps only; it is recomputed once per pair.
    std::int64_t colourStep = 0;
    std::uint32_t colour = startColour;
    StepLine(width, height, pitch, x0, y0, x1, y1, [&](std::ptrdiff_t offset, std::int64_t i) {
        const std::int64_t even = i - i % 2;
        if (even != colourStep) {
            colourStep = even;
            colour = GradientColourAt(startColour, endColour, even, n);
        }
        pixels[offset] = colour;
    });
}

void DrawCircle(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t colour) {
    double theta = 0.0;
    std::int32_t px = radius;
    std::int32_t py = 0;
    do {
        theta = theta + kRingStep;
        const std::int32_t qx = TruncateToInt32(radius * Cosine(theta));
        const std::int32_t qy = TruncateToInt32(radius * Sine(theta));
        DrawLine(pixels, width, height, pitch, Wrap(std::int64_t{cx} + px),
                 Wrap(std::int64_t{cy} + py), Wrap(std::int64_t{cx} + qx),
                 Wrap(std::int64_t{cy} + qy), colour);
        DrawLine(pixels, width, height, pitch, Wrap(std::int64_t{cx} - px),
                 Wrap(std::int64_t{cy} - py), Wrap(std::int64_t{cx} - qx),
                 Wrap(std::int64_t{cy} - qy), colour);
        px = qx;
        py = qy;
    } while (theta < kRingEnd);
}

void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::int32_t length, std::uint32_t colour) {
    double theta = 0.0;
    do {
        const StrokeOffsets o = TangentStroke(radius, length, theta);
        DrawLine(pixels, width, height, pitch, Wrap(std::int64_t{cx} + o.a + o.c),
                 Wrap(std::int64_t{cy} + o.b + o.d), Wrap(std::int64_t{cx} + o.a),
                 Wrap(std::int64_t{cy} + o.b), colour);
        DrawLine(pixels, width, height, pitch, Wrap(std::int64_t{cx} - o.a - o.c),
                 Wrap(std::int64_t{cy} - o.b - o.d), Wrap(std::int64_t{cx} - o.a),
                 Wrap(std::int64_t{cy} - o.b), colour);
        theta = theta + kRingStep;
    } while (theta < kRingEnd);
}

void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::uint32_t colour) {
    DrawTangentStrokes(pixels, width, height, pitch, cx, cy, radius, radius, colour);
}

void DrawGradientTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::int32_t cx, std::int32_t cy,
                                std::int32_t radius, std::int32_t length, std::uint32_t innerColour,
                                std::uint32_t outerColour) {
    double theta = 0.0;
    do {
        const StrokeOffsets o = TangentStroke(radius, length, theta);
        DrawGradientLine(pixels, width, height, pitch, Wrap(std::int64_t{cx} + o.a),
                         Wrap(std::int64_t{cy} + o.b), Wrap(std::int64_t{cx} + o.a + o.c),
                         Wrap(std::int64_t{cy} + o.b + o.d), innerColour, outerColour);
        DrawGradientLine(pixels, width, height, pitch, Wrap(std::int64_t{cx} - o.a),
                         Wrap(std::int64_t{cy} - o.b), Wrap(std::int64_t{cx} - o.a - o.c),
                         Wrap(std::int64_t{cy} - o.b - o.d), innerColour, outerColour);
        theta = theta + kRingStep;
    } while (theta < kRingEnd);
}

void DrawGradientTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::int32_t cx, std::int32_t cy,
                                std::int32_t radius, std::uint32_t innerColour,
                                std::uint32_t outerColour) {
    DrawGradientTangentStrokes(pixels, width, height, pitch, cx, cy, radius, radius, innerColour,
                               outerColour);
}

}  // namespace morvane
