#include "render/raster.h"

#include <cstddef>
#include <cstdint>

#include "geometry/portable_math.h"
#include "geometry/truncate.h"

namespace morvane {
namespace {

// Angle step of the ring primitives: a twentieth of 3.14159265359.
constexpr double kRingStep = 0.1570796326795;
// The ring loops stop once the accumulated angle reaches 3.0 (not pi).
constexpr double kRingEnd = 3.0;

// The one place where a pixel is written: every point is clipped on its own.
inline void Plot(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t pitch, std::int64_t x, std::int64_t y, std::uint32_t colour) {
    if (x >= 0 && x < width && y >= 0 && y < height) {
        pixels[static_cast<std::ptrdiff_t>(x) +
               static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(pitch)] = colour;
    }
}

std::int64_t Abs64(std::int64_t v) { return v < 0 ? -v : v; }

// Byte b of the colour interpolated at step i of n, rounding down.
std::uint32_t MixColours(std::uint32_t c0, std::uint32_t c1, std::int64_t i, std::int64_t n) {
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::int64_t b0 = (c0 >> shift) & 0xFFu;
        const std::int64_t b1 = (c1 >> shift) & 0xFFu;
        const auto b = static_cast<std::uint32_t>((b0 * (n - i) + b1 * i) / n);
        mixed |= b << shift;
    }
    return mixed;
}

}  // namespace

void DrawLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
              std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::uint32_t colour) {
    Plot(pixels, width, height, pitch, x0, y0, colour);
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
        // The colour changes on even steps only.
        if (i % 2 == 0) {
            colour = MixColours(startColour, endColour, i, n);
        }
        const std::int64_t x = ((n - i) * x0 + i * x1) / n;
        const std::int64_t y = ((n - i) * y0 + i * y1) / n;
        Plot(pixels, width, height, pitch, x, y, colour);
    }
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
        DrawLine(pixels, width, height, pitch, cx + px, cy + py, cx + qx, cy + qy, colour);
        DrawLine(pixels, width, height, pitch, cx - px, cy - py, cx - qx, cy - qy, colour);
        px = qx;
        py = qy;
    } while (theta < kRingEnd);
}

void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::int32_t length, std::uint32_t colour) {
    double theta = 0.0;
    do {
        const std::int32_t a = TruncateToInt32(radius * Cosine(theta));
        const std::int32_t b = TruncateToInt32(radius * Sine(theta));
        const std::int32_t c = TruncateToInt32(-length * Sine(theta));
        const std::int32_t d = TruncateToInt32(length * Cosine(theta));
        DrawLine(pixels, width, height, pitch, cx + a + c, cy + b + d, cx + a, cy + b, colour);
        DrawLine(pixels, width, height, pitch, cx - a - c, cy - b - d, cx - a, cy - b, colour);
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
                                std::int32_t radius, std::int32_t length,
                                std::uint32_t innerColour, std::uint32_t outerColour) {
    double theta = 0.0;
    do {
        const std::int32_t a = TruncateToInt32(radius * Cosine(theta));
        const std::int32_t b = TruncateToInt32(radius * Sine(theta));
        const std::int32_t c = TruncateToInt32(-length * Sine(theta));
        const std::int32_t d = TruncateToInt32(length * Cosine(theta));
        DrawGradientLine(pixels, width, height, pitch, cx + a, cy + b, cx + a + c, cy + b + d,
                         innerColour, outerColour);
        DrawGradientLine(pixels, width, height, pitch, cx - a, cy - b, cx - a - c, cy - b - d,
                         innerColour, outerColour);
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
