/*
 * Turns the ball from the frame's spectrum, then projects points of its surface to pixels and
 * joins them with lines. One template, RenderWith, holds the whole sequence, and a policy struct
 * supplies its sine, logarithm, turn and surface points, so both entry points follow the same
 * steps. Meridian points are stored as they are placed, the parallels reuse them, and the waveform
 * curves are drawn last, over the lattice. The turn stays in the caller's ball, so rendering the
 * same frame twice starts the second time from a different rotation.
 */
#include "tests/support/reference_renderer.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/portable_math.h"
#include "numeric/truncate.h"

namespace morvane::reference {
namespace {

// This is 1/1500, so a TimeStamp of 1500 gives a phase t of 1.
constexpr double kTimePhasePerUnit = 0.0006666666666666666;
constexpr double kDegreesPerBandUnit = 0.01;
constexpr double kLeftRestingTurn = 2.0;
constexpr double kRightRestingTurn = 1.2;
constexpr double kSwellOffset = 6.2;
constexpr double kLongitudePerSample = 0.00390625;
// About pi / 256: byte 0 gives a sine of 0, byte 128 the peak and byte 255 stays just below pi, so
// a sample's sine is not negative.
constexpr double kRadiansPerSampleUnit = 0.012271846303085938;
constexpr double kThird = 0.3333333333333333;

constexpr int kMeridians = 10;
constexpr int kRowsPerMeridian = 11;
constexpr int kLatticePoints = kMeridians * kRowsPerMeridian;
constexpr int kParallels = 8;

std::int32_t SumRun(const std::uint8_t* bytes, int count) {
    std::int32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// Adds 112 bytes, at indices 32-47, 64-95 and 128-191, so the spectrum must hold at least 192
// bytes. The largest result is 112 * 255 = 28560, far inside 32 bits.
std::int32_t BandSum(const std::uint8_t* spectrum) {
    return SumRun(spectrum + 32, 16) + SumRun(spectrum + 64, 32) + SumRun(spectrum + 128, 64);
}

// a + b held at the 32-bit limits: where a projection is huge or infinite
// the truncated coordinate saturates, and adding the half size must not
// wrap it round to the other side.
std::int32_t HeldSum(std::int32_t a, std::int32_t b) {
    // Summed in 64 bits so the limits can be tested: 2147483647 + 320 is held at 2147483647, where
    // a 32-bit wrap would give -2147483329.
    const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
    if (sum > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (sum < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(sum);
}

// The trigonometry a frame is computed with: the module's portable functions
// or the C library's.
struct PortableMath {
    static double Sin(double x) { return Sine(x); }
    static double Log(double x) { return NaturalLog(x); }
    static void Turn(Ellipsoid& ball, double d1, double d2, double d3) { ball.Rotate(d1, d2, d3); }
    static Vec3 PointAt(const Ellipsoid& ball, double u, double v) { return ball.PointAt(u, v); }
};

struct CLibraryMath {
    static double Sin(double x) { return std::sin(x); }
    static double Log(double x) { return std::log(x); }
    // Rotate's accumulation and axes, with the C library's sines and cosines.
    static void Turn(Ellipsoid& ball, double d1, double d2, double d3) {
        // The angles must be advanced before they are read back below, or the axes would lag one
        // frame behind.
        ball.TurnAngles(d1, d2, d3);
        const double t1 = ball.Radians1();
        const double t2 = ball.Radians2();
        const double t3 = ball.Radians3();
        ball.SetAxes(std::sin(t1), std::cos(t1), std::sin(t2), std::cos(t2), std::sin(t3),
                     std::cos(t3));
    }
    // PointAt's point, with the C library's sines and cosines.
    static Vec3 PointAt(const Ellipsoid& ball, double u, double v) {
        const double longitude = Ellipsoid::Longitude(u);
        const double latitude = Ellipsoid::Latitude(v);
        return ball.PointAtAngles(std::cos(longitude), std::sin(longitude), std::cos(latitude),
                                  std::sin(latitude));
    }
};

struct PixelPoint {
    std::int32_t x;
    std::int32_t y;
};

// Holds the ball and camera by reference, so it must not outlive them, but takes its own copy of
// the scale. RenderWith fills it by position, so reordering the members means reordering that
// initialiser.
template <typename Math>
struct Frame {
    const Ellipsoid& ball;
    const PerspectiveCamera& camera;
    double scale;
    std::int32_t halfWidth;
    std::int32_t halfHeight;
    std::uint32_t* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
    DrawLineFunction drawLine;

    PixelPoint Place(double u, double v) const {
        const Vec3 p = Math::PointAt(ball, u, v);
        // The qualified call binds to PerspectiveCamera's own projection, with no virtual
        // dispatch.
        const double screenX = camera.PerspectiveCamera::ScreenX(p);
        const double screenY = camera.PerspectiveCamera::ScreenY(p);
        // The scaled coordinate is truncated before the half size is added. With a half width of
        // 32, -0.7 becomes 0 and then 32, whereas adding first would give 31.3 and then 31.
        return PixelPoint{HeldSum(TruncateToInt32(screenX * scale), halfWidth),
                          HeldSum(TruncateToInt32(screenY * scale), halfHeight)};
    }

    void Line(PixelPoint from, PixelPoint to, std::uint32_t colour) const {
        drawLine(pixels, width, height, pitch, from.x, from.y, to.x, to.y, colour);
    }
};

template <typename Math>
void RenderWith(Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
                std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                const FrameData& frame, DrawLineFunction drawLine) {
    const std::int32_t halfWidth = width / 2;
    const std::int32_t halfHeight = height / 2;
    // Only the height sets the scale, so widening the buffer shows more at the sides without
    // stretching the ball.
    double s = static_cast<double>(height) * settings.DrawScale;

    const double t = static_cast<double>(frame.TimeStamp) * kTimePhasePerUnit;

    const std::int32_t sumLeft = BandSum(frame.Spectrum[0]);
    const std::int32_t sumRight = BandSum(frame.Spectrum[1]);
    // A left sum of 200 gives no turn, silence gives -2 degrees and the largest sum, 28560, gives
    // 283.6. The right channel rests at a sum of 120 instead, and silence turns it by -1.2.
    const double dL = static_cast<double>(sumLeft) * kDegreesPerBandUnit - kLeftRestingTurn;
    const double dR = static_cast<double>(sumRight) * kDegreesPerBandUnit - kRightRestingTurn;
    Math::Turn(ball, 0.0, dL, dR);

    // The logarithm's argument is smallest in silence, -2.0 - 1.2 + 6.2 = 3.0, so it stays
    // positive and the factor is at least about 1.1. This has to precede the context below, which
    // copies s.
    if (settings.StrechBall != 0) {
        s = s * Math::Log((dL + dR) + kSwellOffset);
    }

    const Frame<Math> context{ball,   camera, s,      halfWidth, halfHeight,
                              pixels, width,  height, pitch,     drawLine};

    // Meridians: u and v accumulated by repeated addition of 0.2.
    std::int32_t latticeX[kLatticePoints];
    std::int32_t latticeY[kLatticePoints];
    double u = 0.0;
    for (int m = 0; m < kMeridians; ++m) {
        const int first = kRowsPerMeridian * m;
        // Row 0 is the pole at v = -1, stored only as the start of the first segment. Row 1
        // restarts from the literal -0.8 and the sum then climbs to about 1.0 at row 10. Computing
        // v as a product would round differently and could move pixels.
        const PixelPoint pole = context.Place(u, -1.0);
        latticeX[first] = pole.x;
        latticeY[first] = pole.y;
        double v = -0.8;
        for (int j = 1; j < kRowsPerMeridian; ++j) {
            const PixelPoint point = context.Place(u, v);
            latticeX[first + j] = point.x;
            latticeY[first + j] = point.y;
            // Runs from the new point back to the previous one. Swapping the ends can change which
            // pixels a rasteriser picks when it rounds from its first end.
            context.Line(point, PixelPoint{latticeX[first + j - 1], latticeY[first + j - 1]},
                         settings.BallColour);
            v = v + 0.2;
        }
        u = u + 0.2;
    }

    // Parallels of rows 1 to 8, each closed from meridian 0 to meridian 9.
    for (int j = 1; j <= kParallels; ++j) {
        for (int m = 0; m < kMeridians - 1; ++m) {
            // Points are stored meridian by meridian, so neighbours on a parallel are 11 entries
            // apart: for m = 0 and j = 3 the line joins entries 14 and 3.
            const int higher = kRowsPerMeridian * (m + 1) + j;
            const int lower = kRowsPerMeridian * m + j;
            context.Line(PixelPoint{latticeX[higher], latticeY[higher]},
                         PixelPoint{latticeX[lower], latticeY[lower]}, settings.BallColour);
        }
        // The closing line starts at meridian 0, whose entry for row j is simply j, and ends at
        // entry 99 + j.
        const int last = kRowsPerMeridian * (kMeridians - 1) + j;
        context.Line(PixelPoint{latticeX[j], latticeY[j]},
                     PixelPoint{latticeX[last], latticeY[last]}, settings.BallColour);
    }

    // The curves: one left and then one right line per sample.
    const auto leftLatitude = [&](int i) {
        // The phase is added here and subtracted in rightLatitude, so as time passes the two
        // curves move in opposite latitudes. The sine term only adds between 0 and 1/3 to either.
        const double sample = frame.Waveform[0][i];
        return t + Math::Sin(sample * kRadiansPerSampleUnit) * kThird;
    };
    const auto rightLatitude = [&](int i) {
        const double sample = frame.Waveform[1][i];
        return Math::Sin(sample * kRadiansPerSampleUnit) * kThird - t;
    };
    PixelPoint previousLeft = context.Place(0.0, leftLatitude(0));
    PixelPoint previousRight = context.Place(0.0, rightLatitude(0));
    // Sample 0 was placed above, so each pass has a previous point to join to. The last sample is
    // not joined back to the first.
    for (int i = 1; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
        const double ui = static_cast<double>(i) * kLongitudePerSample;
        const PixelPoint left = context.Place(ui, leftLatitude(i));
        context.Line(left, previousLeft, settings.LeftColour);
        previousLeft = left;
        const PixelPoint right = context.Place(ui, rightLatitude(i));
        context.Line(right, previousRight, settings.RightColour);
        previousRight = right;
    }
}

}  // namespace

void RenderFrame(Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
                 std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 const FrameData& frame, DrawLineFunction drawLine) {
    RenderWith<PortableMath>(ball, camera, settings, pixels, width, height, pitch, frame, drawLine);
}

void RenderFrameCLibraryMath(Ellipsoid& ball, const PerspectiveCamera& camera,
                             const Settings& settings, std::uint32_t* pixels, std::int32_t width,
                             std::int32_t height, std::int32_t pitch, const FrameData& frame,
                             DrawLineFunction drawLine) {
    RenderWith<CLibraryMath>(ball, camera, settings, pixels, width, height, pitch, frame, drawLine);
}

}  // namespace morvane::reference
