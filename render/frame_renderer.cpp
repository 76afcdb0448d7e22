#include "render/frame_renderer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "numeric/portable_math.h"
#include "numeric/truncate.h"
#include "render/frame_lines.h"
#include "render/frame_points.h"
#include "render/frame_tables.h"
#include "render/raster.h"
#include "render/sum_bytes.h"

// How a frame is drawn quickly and still exactly as frame_renderer.h
// describes it: every point's screen coordinates are computed first, bit for
// bit as PointAt and the camera give them but without repeating work whose
// result is known (render/frame_points.h); then they become pixels (scaled,
// truncated, centred), and then the 1202 lines are drawn in their order,
// those that lie wholly inside the buffer through a shortcut that writes
// exactly DrawLine's pixels (render/frame_lines.h). Nothing is allocated:
// the points live in fixed tables on the stack.

namespace morvane {
namespace {

// Degrees of turn per unit of band sum, and the resting offsets that make a
// quiet ball turn slowly one way.
constexpr double kDegreesPerBandUnit = 0.01;
constexpr double kLeftRestingTurn = 2.0;
constexpr double kRightRestingTurn = 1.2;
// ln((dL + dR) + 6.2) = ln(3.0 + 0.01 * (SL + SR)): never below ln 3.
constexpr double kSwellOffset = 6.2;

constexpr int kLatticePoints = kMeridians * kRowsPerMeridian;
constexpr int kParallels = 8;  // rows 1 to 8; row 9 and the poles get none

// Three bands of one spectrum channel: the lower halves of the octaves
// starting at bins 32, 64 and 128.
std::int32_t BandSum(const std::uint8_t* spectrum) {
    return SumBytes(spectrum + 32, 16) + SumBytes(spectrum + 64, 32) + SumBytes(spectrum + 128, 64);
}

// Steps 1 to 3 of a frame (render/frame_renderer.h): the band sums turn the
// ball; returns the drawing factor s, swollen when StrechBall is on.
double TurnBall(Ellipsoid& ball, const Settings& settings, std::int32_t height,
                const FrameData& frame) {
    double s = static_cast<double>(height) * settings.DrawScale;
    const std::int32_t sumLeft = BandSum(frame.Spectrum[0]);
    const std::int32_t sumRight = BandSum(frame.Spectrum[1]);
    const double dL = static_cast<double>(sumLeft) * kDegreesPerBandUnit - kLeftRestingTurn;
    const double dR = static_cast<double>(sumRight) * kDegreesPerBandUnit - kRightRestingTurn;
    ball.Rotate(0.0, dL, dR);
    if (settings.StrechBall != 0) {
        s = s * NaturalLog((dL + dR) + kSwellOffset);
    }
    return s;
}

// Pixel coordinates of points: truncation first, then the half size.
template <std::size_t kCount>
struct PixelPoints {
    std::int32_t x[kCount];
    std::int32_t y[kCount];
};

// Products inside +-2^30, with a half size below 2^30 (half of a 32-bit
// width or height), truncate without saturating and add without
// overflowing: for them TruncateWithinInt32 and a plain sum give exactly
// what TruncateToInt32 and SaturatingAdd give.
constexpr double kPlainRange = 1073741824.0;

// True when the sums of |x * s| and of |y * s| over the points, even and
// odd points apart, stay below 2^30, so that every product does. A rounded
// sum of non-negative terms never falls below any of its terms; NaN and
// the infinities make the sums fail the test. Sums rather than a running
// maximum, because sums have no branch; four of them, so that the
// additions do not wait for each other.
template <std::size_t kCount>
bool WithinPlainRange(const ScreenPoint (&points)[kCount], double s) {
    static_assert(kCount % 2 == 0);
    double even[2] = {0.0, 0.0};
    double odd[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < kCount; i += 2) {
        even[0] += std::fabs(points[i].x * s);
        even[1] += std::fabs(points[i].y * s);
        odd[0] += std::fabs(points[i + 1].x * s);
        odd[1] += std::fabs(points[i + 1].y * s);
    }
    return even[0] < kPlainRange && even[1] < kPlainRange && odd[0] < kPlainRange &&
           odd[1] < kPlainRange;
}

#if defined(__wasm_simd128__)
// The plain loop of ToPixels in WebAssembly, two points at a time: their x
// and their y each in the two lanes of one vector.
template <std::size_t kCount>
void ToPixelsInLanes(const ScreenPoint (&points)[kCount], double s, std::int32_t halfWidth,
                     std::int32_t halfHeight, PixelPoints<kCount>& pixels) {
    static_assert(kCount % 2 == 0);
    const v128_t scale = wasm_f64x2_splat(s);
    const v128_t centreX = wasm_i32x4_splat(halfWidth);
    const v128_t centreY = wasm_i32x4_splat(halfHeight);
    for (std::size_t i = 0; i < kCount; i += 2) {
        const v128_t first = wasm_v128_load(&points[i]);
        const v128_t second = wasm_v128_load(&points[i + 1]);
        const v128_t x = wasm_f64x2_mul(wasm_i64x2_shuffle(first, second, 0, 2), scale);
        const v128_t y = wasm_f64x2_mul(wasm_i64x2_shuffle(first, second, 1, 3), scale);
        wasm_v128_store64_lane(&pixels.x[i], wasm_i32x4_add(TruncateWithinInt32Lanes(x), centreX),
                               0);
        wasm_v128_store64_lane(&pixels.y[i], wasm_i32x4_add(TruncateWithinInt32Lanes(y), centreY),
                               0);
    }
}
#endif

// Every frame but those drawn billions of pixels large takes the plain
// loop, which has no branch and becomes vector instructions.
template <std::size_t kCount>
void ToPixels(const ScreenPoint (&points)[kCount], double s, std::int32_t halfWidth,
              std::int32_t halfHeight, PixelPoints<kCount>& pixels) {
    if (WithinPlainRange(points, s)) {
#if defined(__wasm_simd128__)
        ToPixelsInLanes(points, s, halfWidth, halfHeight, pixels);
#else
        for (std::size_t i = 0; i < kCount; ++i) {
            pixels.x[i] = TruncateWithinInt32(points[i].x * s) + halfWidth;
            pixels.y[i] = TruncateWithinInt32(points[i].y * s) + halfHeight;
        }
#endif
        return;
    }
    for (std::size_t i = 0; i < kCount; ++i) {
        pixels.x[i] = SaturatingAdd(TruncateToInt32(points[i].x * s), halfWidth);
        pixels.y[i] = SaturatingAdd(TruncateToInt32(points[i].y * s), halfHeight);
    }
}

// Places the frame's points for the turned ball and draws the 1202 lines
// in order with `line(x0, y0, x1, y1, colour)`; the point placed later is
// always the first end.
template <typename LineSink>
void DrawScene(const Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
               double s, std::int32_t width, std::int32_t height, const FrameData& frame,
               const LineSink lineSink) {
    // A copy of its own, whose address the pixel stores cannot share: a
    // word store could otherwise change the sink's sizes, which would then
    // be loaded again for every line.
    const LineSink& line = lineSink;
    // Every entry of these tables is written before it is read; clearing
    // them first would only add work to every frame.
    FramePoints points;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    ProjectFramePoints(ball, camera, frame, points);
    const std::int32_t halfWidth = width / 2;
    const std::int32_t halfHeight = height / 2;
    PixelPoints<kLatticePoints> lattice;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    PixelPoints<kCurveSamples> left;      // NOLINT(cppcoreguidelines-pro-type-member-init)
    PixelPoints<kCurveSamples> right;     // NOLINT(cppcoreguidelines-pro-type-member-init)
    ToPixels(points.lattice, s, halfWidth, halfHeight, lattice);
    ToPixels(points.left, s, halfWidth, halfHeight, left);
    ToPixels(points.right, s, halfWidth, halfHeight, right);

    // Meridians, each from row 0 to row 10.
    for (int m = 0; m < kMeridians; ++m) {
        for (int j = 1; j < kRowsPerMeridian; ++j) {
            const int e = kRowsPerMeridian * m + j;
            line(lattice.x[e], lattice.y[e], lattice.x[e - 1], lattice.y[e - 1],
                 settings.BallColour);
        }
    }
    // Parallels of rows 1 to 8, each closed from meridian 0 to meridian 9.
    for (int j = 1; j <= kParallels; ++j) {
        for (int m = 0; m < kMeridians - 1; ++m) {
            const int higher = kRowsPerMeridian * (m + 1) + j;
            const int lower = kRowsPerMeridian * m + j;
            line(lattice.x[higher], lattice.y[higher], lattice.x[lower], lattice.y[lower],
                 settings.BallColour);
        }
        const int last = kRowsPerMeridian * (kMeridians - 1) + j;
        line(lattice.x[j], lattice.y[j], lattice.x[last], lattice.y[last], settings.BallColour);
    }
    // The curves, one left and then one right line per sample.
    for (int i = 1; i < kCurveSamples; ++i) {
        line(left.x[i], left.y[i], left.x[i - 1], left.y[i - 1], settings.LeftColour);
        line(right.x[i], right.y[i], right.x[i - 1], right.y[i - 1], settings.RightColour);
    }
}

}  // namespace

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
    if (sum > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (sum < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(sum);
}

void RenderFrame(Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
                 std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 const FrameData& frame, DrawLineFunction drawLine) {
    const double s = TurnBall(ball, settings, height, frame);
    DrawScene(ball, camera, settings, s, width, height, frame,
              [=](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  std::uint32_t colour) {
                  drawLine(pixels, width, height, pitch, x0, y0, x1, y1, colour);
              });
}

void RenderFrame(Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
                 std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 const FrameData& frame) {
    const double s = TurnBall(ball, settings, height, frame);
    const FrameLines lines(pixels, width, height, pitch);
    if (!lines.HasPixels()) {
        return;  // the ball has turned; no line could write a pixel
    }
    DrawScene(ball, camera, settings, s, width, height, frame, lines);
}

}  // namespace morvane
