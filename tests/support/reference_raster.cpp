/*
 * Draws lines, gradient lines, circles and rings of tangent strokes straight from their formulas,
 * to serve as the expected picture in tests. The ring functions turn an angle number into
 * truncated offsets, add them to the centre with 32-bit wrap-around and hand both ends to a
 * windowed line. That line skips the steps outside the buffer along its longer axis and passes the
 * rest to Plot, which clips each pixel and does the writing. The two plain line functions walk the
 * whole line instead and give the same pixels. No state is kept between calls.
 */
#include "tests/support/reference_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numeric/truncate.h"

namespace morvane::reference {
namespace {

// The ring primitives' angles, in closed form: angle k is k times a
// twentieth of 3.14159265359. Chords join the vertices at angles k - 1 and
// k for k = 1 to 20; strokes start at the angles k = 0 to 19. (The
// primitives add the step up as they go; the sums differ from k * step in
// the last place for some k, which moves none of the truncated offsets the
// suites draw.)
constexpr double kRingStep = 0.1570796326795;
// Twenty steps of 9 degrees make a half turn; the ring functions get the other half by mirroring
// each line through the centre.
constexpr int kRingSteps = 20;

double RingAngle(int k) {
    return k * kRingStep;
}

// T(scale * cos(angle)) and T(scale * sin(angle)), with the C library's
// cosine and sine.
struct RingOffset {
    std::int32_t x;
    std::int32_t y;
};

// Scale 10 at angle 3 gives 8.91 and 4.54, hence (8, 4). A negative scale yields the point on the
// opposite side.
RingOffset OnRing(double scale, double angle) {
    return {TruncateToInt32(scale * std::cos(angle)), TruncateToInt32(scale * std::sin(angle))};
}

inline void Plot(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 std::int64_t x, std::int64_t y, std::uint32_t colour) {
    // The coordinates are compared as 64-bit values before they become an index, so points far
    // outside the buffer are dropped and cannot wrap back into it.
    if (x >= 0 && x < width && y >= 0 && y < height) {
        pixels[static_cast<std::ptrdiff_t>(x) +
               static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(pitch)] = colour;
    }
}

std::int64_t Abs64(std::int64_t v) {
    return v < 0 ? -v : v;
}

// 32-bit two's-complement sum, as a 32-bit machine adds.
std::int32_t Wrap(std::int64_t v) {
    // Keeps the low 32 bits: 2147483647 - 9 + 10 = 2147483648 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Blends each of the four bytes separately, with weight n - i for c0 and i for c1. n must be
// positive and i within 0 to n; then each result stays within 0 to 255 and cannot spill into the
// next byte.
std::uint32_t MixColours(std::uint32_t c0, std::uint32_t c1, std::int64_t i, std::int64_t n) {
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::int64_t b0 = (c0 >> shift) & 0xFFu;
        const std::int64_t b1 = (c1 >> shift) & 0xFFu;
        // For b0 = 255, b1 = 0, i = 4 and n = 10 this is 1530 / 10 = 153; fractions are dropped.
        const auto b = static_cast<std::uint32_t>((b0 * (n - i) + b1 * i) / n);
        mixed |= b << shift;
    }
    return mixed;
}

// The steps i in [0, n] whose longer-axis coordinate lies in [0, size).
void LongAxisWindow(std::int64_t from, std::int64_t to, std::int64_t size, std::int64_t n,
                    std::int64_t* first, std::int64_t* last) {
    // The longer axis moves by exactly 1 per step, so the coordinate at step i is from + i, or
    // from - i when descending. From -30 to 50 with size 41, n is 80 and the window is steps 30 to
    // 70, which are coordinates 0 to 40. If the line misses the range or size is 0, last ends up
    // below first and the caller's loop does not run.
    if (to >= from) {
        *first = std::max<std::int64_t>(0, -from);
        *last = std::min<std::int64_t>(n, size - 1 - from);
    } else {
        *first = std::max<std::int64_t>(0, from - (size - 1));
        *last = std::min<std::int64_t>(n, from);
    }
}

// Draws the steps within the window, in rising order. colourAt receives the step number counted
// from the true start of the line, so clipping does not shift a gradient.
template <typename ColourAt>
void WindowedLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                  std::int32_t pitch, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1, ColourAt colourAt) {
    const std::int64_t dx = Abs64(std::int64_t{x1} - x0);
    const std::int64_t dy = Abs64(std::int64_t{y1} - y0);
    const std::int64_t n = dx > dy ? dx : dy;
    // Equal ends give a single point, and returning here avoids dividing by zero below.
    if (n == 0) {
        Plot(pixels, width, height, pitch, x0, y0, colourAt(0, 0));
        return;
    }
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (dx >= dy) {
        LongAxisWindow(x0, x1, width, n, &first, &last);
    } else {
        LongAxisWindow(y0, y1, height, n, &first, &last);
    }
    for (std::int64_t i = first; i <= last; ++i) {
        // Division truncates toward zero, not downward: from y = -1 to y = 0 in two steps, the
        // middle point is -1 / 2 = 0 and lands on row 0. A version that rounds down would differ
        // at negative coordinates.
        const std::int64_t x = ((n - i) * x0 + i * x1) / n;
        const std::int64_t y = ((n - i) * y0 + i * y1) / n;
        // The window bounds the longer axis only, so Plot still has to clip the shorter one.
        Plot(pixels, width, height, pitch, x, y, colourAt(i, n));
    }
}

}  // namespace

void DrawLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
              std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::uint32_t colour) {
    // Plotting the start outside the loop draws a line of length zero as one pixel and keeps the
    // division by n away from n = 0.
    Plot(pixels, width, height, pitch, x0, y0, colour);
    // One end is widened first because the distance can reach 2^32 - 1, which does not fit in 32
    // bits.
    const std::int64_t dx = Abs64(std::int64_t{x1} - x0);
    const std::int64_t dy = Abs64(std::int64_t{y1} - y0);
    const std::int64_t n = dx > dy ? dx : dy;
    // 64-bit numerators: |(n - i) * x0 + i * x1| <= n * 2^31 < 2^63.
    for (std::int64_t i = 1; i <= n; ++i) {
        const std::int64_t x = ((n - i) * x0 + i * x1) / n;
        const std::int64_t y = ((n - i) * y0 + i * y1) / n;
        Plot(pixels, width, height, pitch, x, y, colour);
    }
}

void DrawGradientLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                      std::int32_t pitch, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1, std::uint32_t startColour, std::uint32_t endColour) {
    Plot(pixels, width, height, pitch, x0, y0, startColour);
    const std::int64_t dx = Abs64(std::int64_t{x1} - x0);
    const std::int64_t dy = Abs64(std::int64_t{y1} - y0);
    const std::int64_t n = dx > dy ? dx : dy;
    std::uint32_t colour = startColour;
    for (std::int64_t i = 1; i <= n; ++i) {
        // The colour changes on even steps and is held on odd ones. With odd n the last pixel
        // therefore stops short of endColour: for n = 5 it keeps the mix of step 4, one fifth
        // start and four fifths end.
        if (i % 2 == 0) {
            colour = MixColours(startColour, endColour, i, n);
        }
        const std::int64_t x = ((n - i) * x0 + i * x1) / n;
        const std::int64_t y = ((n - i) * y0 + i * y1) / n;
        Plot(pixels, width, height, pitch, x, y, colour);
    }
}

// Gives the same pixels as DrawLine, since the skipped steps would have been clipped anyway, but
// the work is bounded by the buffer size and not by the length of the line.
void DrawLineLongAxisWindow(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                            std::int32_t pitch, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                            std::int32_t y1, std::uint32_t colour) {
    WindowedLine(pixels, width, height, pitch, x0, y0, x1, y1,
                 [colour](std::int64_t, std::int64_t) { return colour; });
}

void DrawGradientLineLongAxisWindow(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                    std::int32_t pitch, std::int32_t x0, std::int32_t y0,
                                    std::int32_t x1, std::int32_t y1, std::uint32_t startColour,
                                    std::uint32_t endColour) {
    WindowedLine(pixels, width, height, pitch, x0, y0, x1, y1,
                 [startColour, endColour](std::int64_t i, std::int64_t n) {
                     // Step i has the colour of the last even step up to it.
                     const std::int64_t even = i - i % 2;
                     // Returning early for step 0 also covers a line of length zero, where n is 0
                     // and MixColours would divide by it.
                     return even == 0 ? startColour : MixColours(startColour, endColour, even, n);
                 });
}

// Draws 20 chords and their mirror images. The end of one chord is computed exactly like the start
// of the next, so neighbours share a vertex and leave no gap.
void DrawCircle(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t colour) {
    for (int k = 1; k <= kRingSteps; ++k) {
        const RingOffset p = OnRing(radius, RingAngle(k - 1));
        const RingOffset q = OnRing(radius, RingAngle(k));
        DrawLineLongAxisWindow(pixels, width, height, pitch, Wrap(std::int64_t{cx} + p.x),
                               Wrap(std::int64_t{cy} + p.y), Wrap(std::int64_t{cx} + q.x),
                               Wrap(std::int64_t{cy} + q.y), colour);
        // Mirroring subtracts the already truncated offsets, which makes the two halves exactly
        // symmetric. The subtraction happens in 64 bits, so an offset of INT32_MIN does not
        // overflow when it changes sign.
        DrawLineLongAxisWindow(pixels, width, height, pitch, Wrap(std::int64_t{cx} - p.x),
                               Wrap(std::int64_t{cy} - p.y), Wrap(std::int64_t{cx} - q.x),
                               Wrap(std::int64_t{cy} - q.y), colour);
    }
}

// Stroke k starts at (a, b) = T(radius * (cos, sin)) of its angle, on the
// circle, and runs to (a + c, b + d), where (c, d) = T(length * (-sin, cos)):
// along the tangent, towards growing angles.
struct Stroke {
    RingOffset on;
    RingOffset along;
};

Stroke StrokeAt(std::int32_t radius, std::int32_t length, int k) {
    const double theta = RingAngle(k);
    // For radius 10, length 10 and k = 5 this gives (7, 7) and (-7, 7). The two parts are
    // truncated separately, so the outer end is a sum of truncated values and not the truncation
    // of the exact end. The length becomes a double before it is negated because INT32_MIN has no
    // positive 32-bit counterpart.
    return {OnRing(radius, theta),
            {TruncateToInt32(-static_cast<double>(length) * std::sin(theta)),
             TruncateToInt32(length * std::cos(theta))}};
}

void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::int32_t length, std::uint32_t colour) {
    // k = 20 is not needed: it would repeat the mirror image of stroke 0.
    for (int k = 0; k < kRingSteps; ++k) {
        const Stroke stroke = StrokeAt(radius, length, k);
        const RingOffset on = stroke.on;
        const std::int32_t c = stroke.along.x;
        const std::int32_t d = stroke.along.y;
        // The line runs from the outer end to the circle. With a single colour the direction does
        // not affect the picture, because step i one way is step n - i the other way. The three
        // terms are added in 64 bits and wrapped once, which equals wrapping after each addition.
        DrawLineLongAxisWindow(pixels, width, height, pitch, Wrap(std::int64_t{cx} + on.x + c),
                               Wrap(std::int64_t{cy} + on.y + d), Wrap(std::int64_t{cx} + on.x),
                               Wrap(std::int64_t{cy} + on.y), colour);
        DrawLineLongAxisWindow(pixels, width, height, pitch, Wrap(std::int64_t{cx} - on.x - c),
                               Wrap(std::int64_t{cy} - on.y - d), Wrap(std::int64_t{cx} - on.x),
                               Wrap(std::int64_t{cy} - on.y), colour);
    }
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
    // Where strokes cross, the later one overwrites the earlier one. Their colours can differ
    // there, so the order of the angles, and of each stroke before its mirror image, is part of
    // the expected picture.
    for (int k = 0; k < kRingSteps; ++k) {
        const Stroke stroke = StrokeAt(radius, length, k);
        const RingOffset on = stroke.on;
        const std::int32_t c = stroke.along.x;
        const std::int32_t d = stroke.along.y;
        // Here the line must start on the circle: step 0 gets innerColour, and the blend is
        // computed from that end.
        DrawGradientLineLongAxisWindow(pixels, width, height, pitch, Wrap(std::int64_t{cx} + on.x),
                                       Wrap(std::int64_t{cy} + on.y),
                                       Wrap(std::int64_t{cx} + on.x + c),
                                       Wrap(std::int64_t{cy} + on.y + d), innerColour, outerColour);
        DrawGradientLineLongAxisWindow(pixels, width, height, pitch, Wrap(std::int64_t{cx} - on.x),
                                       Wrap(std::int64_t{cy} - on.y),
                                       Wrap(std::int64_t{cx} - on.x - c),
                                       Wrap(std::int64_t{cy} - on.y - d), innerColour, outerColour);
    }
}

// The radius also serves as the length, so a negative radius reverses the direction of the strokes
// as well as the side they start on.
void DrawGradientTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::int32_t cx, std::int32_t cy,
                                std::int32_t radius, std::uint32_t innerColour,
                                std::uint32_t outerColour) {
    DrawGradientTangentStrokes(pixels, width, height, pitch, cx, cy, radius, radius, innerColour,
                               outerColour);
}

}  // namespace morvane::reference
