#include "render/frame_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

#include "numeric/truncate.h"
#include "tests/support/reference_renderer.h"
#include "tests/support/reference_scene.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane {
namespace {

using testing::FencedBuffer;
using testing::OpenedScene;
using testing::ReferenceScene;

struct LineCall {
    std::uint32_t* pixels;
    std::int32_t width, height, pitch;
    std::int32_t x0, y0, x1, y1;
    std::uint32_t colour;

    bool operator==(const LineCall&) const = default;
};

std::vector<LineCall>* recorded = nullptr;

void RecordLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::uint32_t colour) {
    recorded->push_back(LineCall{pixels, width, height, pitch, x0, y0, x1, y1, colour});
}

// The recorder never touches the pixels, so any address will do.
std::uint32_t* const kNoPixels = reinterpret_cast<std::uint32_t*>(std::uintptr_t{0x1000});

std::vector<LineCall> Record(Ellipsoid& ball, const PerspectiveCamera& camera,
                             const Settings& settings, std::int32_t width, std::int32_t height,
                             std::int32_t pitch, const FrameData& frame) {
    std::vector<LineCall> lines;
    recorded = &lines;
    RenderFrame(ball, camera, settings, kNoPixels, width, height, pitch, frame, RecordLine);
    recorded = nullptr;
    return lines;
}

constexpr std::uint32_t kLeft = 0x11111111u;
constexpr std::uint32_t kRight = 0x22222222u;
constexpr std::uint32_t kBall = 0x33333333u;

Settings Colours(std::uint32_t strechBall, double drawScale) {
    return Settings{kLeft, kRight, kBall, strechBall, drawScale};
}

// Band sums SL = 200 and SR = 120 make both increments exactly 0, so a fresh
// ball keeps its world-aligned axes; TimeStamp 0 and silent waveforms put
// both curves on the equator, v = 0.
FrameData StillFrame() {
    FrameData frame{};
    frame.Spectrum[0][32] = 200;
    frame.Spectrum[1][64] = 120;
    return frame;
}

// Line indices: 10 per meridian, then 9 + 1 per parallel, then one left and
// one right line per sample from 1 to 511.
constexpr int kMeridianLines = 100;
constexpr int kLatticeLines = 180;
std::size_t Index(int k) {
    return static_cast<std::size_t>(k);
}
std::size_t MeridianLine(int m, int j) {
    return Index(10 * m + (j - 1));
}  // rows j and j - 1
std::size_t ParallelLine(int j, int m) {
    return Index(kMeridianLines + 10 * (j - 1) + m);
}
std::size_t LeftLine(int i) {
    return Index(kLatticeLines + 2 * (i - 1));
}
std::size_t RightLine(int i) {
    return Index(kLatticeLines + 2 * (i - 1) + 1);
}

TEST(RenderFrame, Draws1202LinesMeridiansThenParallelsThenCurves) {
    ReferenceScene scene = OpenedScene();
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(1, 0.0045), 640, 480, 700, testing::MakeFrame(3));
    ASSERT_EQ(lines.size(), 1202u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].pixels, kNoPixels);
        EXPECT_EQ(lines[k].width, 640);
        EXPECT_EQ(lines[k].height, 480);
        EXPECT_EQ(lines[k].pitch, 700);
        const std::uint32_t colour =
            k < kLatticeLines ? kBall : ((k - kLatticeLines) % 2 == 0 ? kLeft : kRight);
        EXPECT_EQ(lines[k].colour, colour) << "line " << k;
    }
}

TEST(RenderFrame, EveryLineStartsAtThePointJustPlaced) {
    ReferenceScene scene = OpenedScene();
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(1, 0.02), 640, 480, 640, testing::MakeFrame(5));
    ASSERT_EQ(lines.size(), 1202u);
    // The point of meridian m, row j >= 1 is the first end of its line.
    const auto rowX = [&](int m, int j) { return lines[MeridianLine(m, j)].x0; };
    const auto rowY = [&](int m, int j) { return lines[MeridianLine(m, j)].y0; };
    for (int m = 0; m < 10; ++m) {
        for (int j = 2; j <= 10; ++j) {
            EXPECT_EQ(lines[MeridianLine(m, j)].x1, rowX(m, j - 1)) << m << "," << j;
            EXPECT_EQ(lines[MeridianLine(m, j)].y1, rowY(m, j - 1)) << m << "," << j;
        }
    }
    for (int j = 1; j <= 8; ++j) {
        for (int m = 0; m < 9; ++m) {
            const LineCall& line = lines[ParallelLine(j, m)];
            EXPECT_EQ(line.x0, rowX(m + 1, j));
            EXPECT_EQ(line.y0, rowY(m + 1, j));
            EXPECT_EQ(line.x1, rowX(m, j));
            EXPECT_EQ(line.y1, rowY(m, j));
        }
        const LineCall& closing = lines[ParallelLine(j, 9)];
        EXPECT_EQ(closing.x0, rowX(0, j));
        EXPECT_EQ(closing.y0, rowY(0, j));
        EXPECT_EQ(closing.x1, rowX(9, j));
        EXPECT_EQ(closing.y1, rowY(9, j));
    }
    for (int i = 2; i <= 511; ++i) {
        EXPECT_EQ(lines[LeftLine(i)].x1, lines[LeftLine(i - 1)].x0) << i;
        EXPECT_EQ(lines[LeftLine(i)].y1, lines[LeftLine(i - 1)].y0) << i;
        EXPECT_EQ(lines[RightLine(i)].x1, lines[RightLine(i - 1)].x0) << i;
        EXPECT_EQ(lines[RightLine(i)].y1, lines[RightLine(i - 1)].y0) << i;
    }
}

// The whole frame computed again, step by step, from the lattice
// parameters listed as the running sums come out (not accumulated here) and
// the band sums counted bin by bin.
std::vector<LineCall> ExpectedLines(Ellipsoid ball, const PerspectiveCamera& camera,
                                    const Settings& settings, std::int32_t width,
                                    std::int32_t height, const FrameData& frame) {
    const double us[10] = {0.0, 0.2, 0.4, 0.6000000000000001, 0.8,
                           1.0, 1.2, 1.4, 1.5999999999999999, 1.7999999999999998};
    const double vs[11] = {-1.0,
                           -0.8,
                           -0.6000000000000001,
                           -0.4000000000000001,
                           -0.20000000000000007,
                           -5.551115123125783e-17,
                           0.19999999999999996,
                           0.39999999999999997,
                           0.6,
                           0.8,
                           1.0};
    int sums[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        for (int bin = 0; bin < 256; ++bin) {
            if ((bin >= 32 && bin <= 47) || (bin >= 64 && bin <= 95) ||
                (bin >= 128 && bin <= 191)) {
                sums[c] += frame.Spectrum[c][bin];
            }
        }
    }
    const double dL = sums[0] * 0.01 - 2.0;
    const double dR = sums[1] * 0.01 - 1.2;
    ball.Rotate(0.0, dL, dR);
    double s = height * settings.DrawScale;
    if (settings.StrechBall != 0) {
        s = s * std::log((dL + dR) + 6.2);
    }
    const double t = frame.TimeStamp * 0.0006666666666666666;
    struct Point {
        std::int32_t x, y;
    };
    const auto place = [&](double u, double v) {
        const Vec3 p = ball.PointAt(u, v);
        const std::int64_t x = std::int64_t{TruncateToInt32(camera.ScreenX(p) * s)} + width / 2;
        const std::int64_t y = std::int64_t{TruncateToInt32(camera.ScreenY(p) * s)} + height / 2;
        return Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    };
    std::vector<LineCall> lines;
    const auto line = [&](Point a, Point b, std::uint32_t colour) {
        lines.push_back(LineCall{kNoPixels, width, height, width, a.x, a.y, b.x, b.y, colour});
    };
    Point lattice[10][11];
    for (int m = 0; m < 10; ++m) {
        for (int j = 0; j <= 10; ++j) {
            lattice[m][j] = place(us[m], vs[j]);
        }
        for (int j = 1; j <= 10; ++j) {
            line(lattice[m][j], lattice[m][j - 1], settings.BallColour);
        }
    }
    for (int j = 1; j <= 8; ++j) {
        for (int m = 0; m < 9; ++m) {
            line(lattice[m + 1][j], lattice[m][j], settings.BallColour);
        }
        line(lattice[0][j], lattice[9][j], settings.BallColour);
    }
    const auto leftV = [&](int i) {
        return t + std::sin(frame.Waveform[0][i] * 0.012271846303085938) * (1.0 / 3.0);
    };
    const auto rightV = [&](int i) {
        return std::sin(frame.Waveform[1][i] * 0.012271846303085938) * (1.0 / 3.0) - t;
    };
    Point left = place(0.0, leftV(0));
    Point right = place(0.0, rightV(0));
    for (int i = 1; i < 512; ++i) {
        const Point nextLeft = place(i / 256.0, leftV(i));
        line(nextLeft, left, settings.LeftColour);
        left = nextLeft;
        const Point nextRight = place(i / 256.0, rightV(i));
        line(nextRight, right, settings.RightColour);
        right = nextRight;
    }
    return lines;
}

TEST(RenderFrame, EqualsTheStepByStepComputation) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        ReferenceScene scene = OpenedScene();
        // A few frames first, so that the ball has turned.
        for (std::uint32_t k = 0; k < seed; ++k) {
            Record(scene.ball, scene.camera, Colours(1, 0.0045), 640, 480, 640,
                   testing::MakeFrame(100 + k));
        }
        const Settings settings = Colours(seed % 2, 0.0045 * seed);
        const FrameData frame = testing::MakeFrame(seed);
        const std::vector<LineCall> expected =
            ExpectedLines(scene.ball, scene.camera, settings, 640, 480, frame);
        EXPECT_EQ(Record(scene.ball, scene.camera, settings, 640, 480, 640, frame), expected)
            << "seed " << seed;
    }
}

// With the ball's axes along the world axes, the curve point at u = 0,
// v = 0 is (45, 0, 0), which the camera at (0, 130, 0) sees at screen
// (-45, 0); the pole at v = -1 is (~0, 0, -20), seen at (~0, -20). With
// Height 200 and DrawScale 1.0, s = 200; Width 301 puts the centre at
// (150, 100).
TEST(RenderFrame, PlacesPointsByScalingTruncatingAndCentring) {
    ReferenceScene scene = OpenedScene();
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(0, 1.0), 301, 200, 301, StillFrame());
    ASSERT_EQ(lines.size(), 1202u);
    // Curves: the first point of each is the second end of its first line.
    EXPECT_EQ(lines[LeftLine(1)].x1, -9000 + 150);
    EXPECT_EQ(lines[LeftLine(1)].y1, 100);
    EXPECT_EQ(lines[RightLine(1)].x1, -9000 + 150);
    EXPECT_EQ(lines[RightLine(1)].y1, 100);
    // Meridian 0: row 0 is the pole, row 5 lies a hair below the equator.
    EXPECT_EQ(lines[MeridianLine(0, 1)].x1, 150);
    EXPECT_EQ(lines[MeridianLine(0, 1)].y1, -4000 + 100);
    EXPECT_EQ(lines[MeridianLine(0, 5)].x0, -9000 + 150);
    EXPECT_EQ(lines[MeridianLine(0, 5)].y0, 100);
}

TEST(RenderFrame, StrechBallSwellsByTheLogarithmOfTheBandEnergy) {
    ReferenceScene scene = OpenedScene();
    // dL + dR = 0, so s = 200 * ln 6.2 and the point (45, 0, 0) lands at
    // -45 * s = -16420.94..., truncated to -16420.
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(2, 1.0), 301, 200, 301, StillFrame());
    ASSERT_EQ(lines.size(), 1202u);
    EXPECT_EQ(lines[LeftLine(1)].x1, -16420 + 150);
}

TEST(RenderFrame, TruncatesTowardZeroBeforeAddingTheCentre) {
    ReferenceScene scene = OpenedScene();
    // s = 100 * 0.0001 = 0.01: the point at screen x -45 scales to -0.45 and
    // the one at u = 1 (screen x 45) to 0.45; both land in column 50, where
    // rounding down would put the first in column 49.
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(0, 0.0001), 101, 100, 101, StillFrame());
    ASSERT_EQ(lines.size(), 1202u);
    EXPECT_EQ(lines[LeftLine(1)].x1, 50);
    EXPECT_EQ(lines[LeftLine(256)].x0, 50);
}

TEST(RenderFrame, HalfSizesTruncateTowardZero) {
    ReferenceScene scene = OpenedScene();
    for (const auto& [width, height, cx, cy] :
         {std::array{641, 480, 320, 240}, std::array{-3, -5, -1, -2}, std::array{1, 1, 0, 0}}) {
        Ellipsoid ball = scene.ball;
        const std::vector<LineCall> lines =
            Record(ball, scene.camera, Colours(1, 0.0), width, height, width, StillFrame());
        ASSERT_EQ(lines.size(), 1202u);
        for (const LineCall& line : lines) {
            ASSERT_EQ(line.x0, cx);
            ASSERT_EQ(line.y0, cy);
            ASSERT_EQ(line.x1, cx);
            ASSERT_EQ(line.y1, cy);
        }
    }
}

TEST(RenderFrame, TurnsTheBallOncePerFrameByTheBandIncrements) {
    ReferenceScene scene = OpenedScene();
    Ellipsoid expected = scene.ball;
    FrameData loud{};
    for (auto& channel : loud.Spectrum) {
        for (auto& bin : channel) {
            bin = 255;
        }
    }
    // Silent bands turn by (0, -2, -1.2); full ones by (0, 283.6, 284.4...).
    const FrameData frames[] = {FrameData{}, FrameData{}, loud, FrameData{}};
    const double increments[][2] = {
        {-2.0, -1.2}, {-2.0, -1.2}, {283.6, 284.40000000000003}, {-2.0, -1.2}};
    for (int k = 0; k < 4; ++k) {
        Record(scene.ball, scene.camera, Colours(1, 0.0045), 64, 48, 64, frames[k]);
        expected.Rotate(0.0, increments[k][0], increments[k][1]);
        EXPECT_EQ(scene.ball.angle1, expected.angle1) << k;
        EXPECT_EQ(scene.ball.angle2, expected.angle2) << k;
        EXPECT_EQ(scene.ball.angle3, expected.angle3) << k;
        EXPECT_EQ(scene.ball.axis1.x, expected.axis1.x) << k;
        EXPECT_EQ(scene.ball.axis2.z, expected.axis2.z) << k;
        EXPECT_EQ(scene.ball.axis3.x, expected.axis3.x) << k;
    }
}

TEST(RenderFrame, OnlyTheThreeBandsOfEachSpectrumCount) {
    const FrameData base = testing::MakeFrame(11);
    const ReferenceScene scene = OpenedScene();
    const auto lines = [&](const FrameData& frame) {
        Ellipsoid ball = scene.ball;
        return Record(ball, scene.camera, Colours(1, 0.01), 320, 240, 320, frame);
    };
    const std::vector<LineCall> reference = lines(base);

    FrameData outside = base;
    for (auto& channel : outside.Spectrum) {
        for (int bin = 0; bin < 256; ++bin) {
            const bool counted =
                (bin >= 32 && bin < 48) || (bin >= 64 && bin < 96) || (bin >= 128 && bin < 192);
            if (!counted) {
                channel[bin] = static_cast<std::uint8_t>(channel[bin] ^ 0xA5);
            }
        }
    }
    EXPECT_EQ(lines(outside), reference);

    for (const auto& [channel, bin] : {std::array{0, 32}, std::array{0, 95}, std::array{1, 47},
                                       std::array{1, 128}, std::array{1, 191}}) {
        FrameData inside = base;
        inside.Spectrum[channel][bin] =
            static_cast<std::uint8_t>(inside.Spectrum[channel][bin] ^ 0x40);
        EXPECT_NE(lines(inside), reference) << channel << ":" << bin;
    }
}

TEST(RenderFrame, SaturatesCoordinatesBeyondThe32BitRange) {
    ReferenceScene scene = OpenedScene();
    // s = 2147483647 * 42949.67295, so every scaled coordinate is far beyond
    // 32 bits: truncation saturates, and adding the half size saturates
    // instead of wrapping round to the other side.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(0, 42949.67295), kMax, kMax, kMax, StillFrame());
    ASSERT_EQ(lines.size(), 1202u);
    const std::int32_t half = kMax / 2;
    EXPECT_EQ(lines[LeftLine(1)].x1, kMin + half);         // screen x -45
    EXPECT_EQ(lines[LeftLine(256)].x0, kMax);              // screen x 45
    EXPECT_EQ(lines[LeftLine(1)].y1, half);                // screen y 0
    EXPECT_EQ(lines[MeridianLine(0, 1)].y1, kMin + half);  // the south pole
    EXPECT_EQ(lines[MeridianLine(0, 10)].y0, kMax);        // the north pole
}

// The two conversions of the frame's points to pixels: the plain one for
// an array whose sums of magnitudes stay below 2^30, the saturating one
// for the others, each also next to the largest half width (2^30 - 1),
// and both in one frame: the module's lines must end where the literal
// renderer's do.
struct PixelRangeCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    double drawScale;
};

void PrintTo(const PixelRangeCase& c, std::ostream* out) {
    *out << c.name;
}

class PixelRange : public ::testing::TestWithParam<PixelRangeCase> {};

TEST_P(PixelRange, LinesEndWhereTheLiteralRenderersDo) {
    const PixelRangeCase& c = GetParam();
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        ReferenceScene module = OpenedScene();
        ReferenceScene literal = OpenedScene();
        const FrameData frame = testing::MakeFrame(seed);
        const std::vector<LineCall> lines = Record(
            module.ball, module.camera, Colours(1, c.drawScale), c.width, c.height, c.width, frame);
        std::vector<LineCall> expected;
        recorded = &expected;
        reference::RenderFrame(literal.ball, literal.camera, Colours(1, c.drawScale), kNoPixels,
                               c.width, c.height, c.width, frame, RecordLine);
        recorded = nullptr;
        ASSERT_EQ(lines.size(), 1202u);
        EXPECT_EQ(lines, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PixelRange,
    ::testing::Values(
        // s = 4e7: every array converted saturating, its products on both
        // sides of 2^30.
        PixelRangeCase{"SaturatingStraddlingTwoTo30", 1000, 1000, 40000.0},
        // s = 2e5: the lattice's 110 points plain, the curves saturating.
        PixelRangeCase{"PlainLatticeSaturatingCurves", 1000, 1000, 200.0},
        // s = 1e4: every array plain, the half width 2^30 - 1.
        PixelRangeCase{"PlainNextToTheLargestHalfWidth", 2147483647, 1000, 10.0},
        // s = 3e7 with that half width: sums beyond 2^31 - 1 saturate.
        PixelRangeCase{"SaturatingNextToTheLargestHalfWidth", 2147483647, 1000, 30000.0}),
    [](const ::testing::TestParamInfo<PixelRangeCase>& param) { return param.param.name; });

TEST(RenderFrame, CameraInsideTheBallStillDrawsEveryLine) {
    // The scene as built at load: eye at (0, 1, 0) inside a ball of radius
    // 30, so some points lie behind the eye or in its plane.
    ReferenceScene scene;
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(1, 0.0045), 640, 480, 640, testing::MakeFrame(2));
    EXPECT_EQ(lines.size(), 1202u);
}

TEST(RenderFrame, ABallTurnedBy10To12DegreesIsStillTheBall) {
    // Angles of 10^12 degrees (1.7e10 radians) need the full-width argument
    // reduction; with it the axes stay unit vectors and the frame is the
    // ordinary ball seen from some side, not points piled on the centre.
    ReferenceScene scene = OpenedScene();
    scene.ball.Rotate(0.0, 1e12, 1e12);
    const std::vector<LineCall> lines =
        Record(scene.ball, scene.camera, Colours(0, 0.0045), 640, 480, 640, StillFrame());
    ASSERT_EQ(lines.size(), 1202u);
    // No surface point is farther than 45 from the centre, so none projects
    // beyond 130 * 45 / (130 - 45) world units, times s = 2.16 pixels.
    constexpr std::int32_t kReach = 149;
    std::int32_t minX = 640, maxX = 0, minY = 480, maxY = 0;
    for (const LineCall& l : lines) {
        for (const auto& [x, y] : {std::pair{l.x0, l.y0}, std::pair{l.x1, l.y1}}) {
            EXPECT_LE(std::abs(x - 320), kReach);
            EXPECT_LE(std::abs(y - 240), kReach);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // Seen from any side, the outline is at least the smallest semi-axis,
    // 20, to either side of the centre: over 60 pixels across.
    EXPECT_GT(maxX - minX, 60);
    EXPECT_GT(maxY - minY, 60);
}

TEST(RenderFrame, RightCurveCoversTheLeftWhenBothRunAlongTheEquator) {
    ReferenceScene scene = OpenedScene();
    const FencedBuffer buffer(97, 61, 101, 0x01020304u);
    FrameData frame{};  // TimeStamp 0, waveforms 0
    RenderFrame(scene.ball, scene.camera, Colours(1, 0.0045), buffer.pixels(), buffer.width(),
                buffer.height(), buffer.pitch(), frame);
    std::size_t left = 0, right = 0, background = 0;
    for (const std::uint32_t pixel : buffer.Pixels()) {
        left += pixel == kLeft ? 1 : 0;
        right += pixel == kRight ? 1 : 0;
        background += pixel == 0x01020304u ? 1 : 0;
    }
    EXPECT_EQ(left, 0u);
    EXPECT_GT(right, 0u);
    EXPECT_GT(background, 0u);  // the buffer is drawn over, never cleared
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);

    // Apart in time, the two curves part and the left one shows.
    frame.TimeStamp = 750;
    RenderFrame(scene.ball, scene.camera, Colours(1, 0.0045), buffer.pixels(), buffer.width(),
                buffer.height(), buffer.pitch(), frame);
    left = 0;
    for (const std::uint32_t pixel : buffer.Pixels()) {
        left += pixel == kLeft ? 1 : 0;
    }
    EXPECT_GT(left, 0u);
}

TEST(RenderFrame, DrawScaleZeroPutsEveryLineOnTheCentrePixel) {
    ReferenceScene scene = OpenedScene();
    const FencedBuffer buffer(37, 23, 40, 0u);
    RenderFrame(scene.ball, scene.camera, Colours(1, 0.0), buffer.pixels(), buffer.width(),
                buffer.height(), buffer.pitch(), testing::MakeFrame(9));
    const std::vector<std::uint32_t> pixels = buffer.Pixels();
    for (std::int32_t y = 0; y < 23; ++y) {
        for (std::int32_t x = 0; x < 37; ++x) {
            EXPECT_EQ(buffer.at(x, y), (x == 18 && y == 11) ? kRight : 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
}

struct AddCase {
    std::int32_t a, b, sum;
};

class SaturatingAddTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(SaturatingAddTest, HoldsAtTheLimits) {
    EXPECT_EQ(SaturatingAdd(GetParam().a, GetParam().b), GetParam().sum);
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(Table, SaturatingAddTest,
                         ::testing::Values(AddCase{2, 3, 5}, AddCase{-7, 3, -4},
                                           AddCase{kMax, 0, kMax}, AddCase{kMax, 1, kMax},
                                           AddCase{kMax - 1, 1, kMax}, AddCase{kMin, -1, kMin},
                                           AddCase{kMin, kMax, -1}, AddCase{kMin, kMin, kMin},
                                           AddCase{kMax, kMax, kMax}));

}  // namespace
}  // namespace morvane
