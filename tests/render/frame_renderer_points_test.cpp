// The frame's projected points (render/frame_points.h) against PointAt and
// the perspective camera's ScreenX and ScreenY called point by point, with
// every parameter computed afresh: every double must be the same, bit for
// bit. The two share the surface kernel and the projection, so this checks
// the frame's shortcuts (the tables built at load, the latitudes cached per
// byte value, Dot(E, E) once per frame). (Pixels alone would
// not show it: a value one unit in the last place off almost never moves a
// truncated pixel, but it is a different picture all the same.)
#include "render/frame_points.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "numeric/portable_math.h"

namespace morvane {
namespace {

// The same double, or NaN on both sides (a NaN's payload is not part of the
// picture: every NaN truncates to the same pixel).
bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult SamePoint(const ScreenPoint& actual, const PerspectiveCamera& camera,
                                     const Ellipsoid& ball, double u, double v) {
    const Vec3 p = ball.PointAt(u, v);
    const double x = camera.PerspectiveCamera::ScreenX(p);
    const double y = camera.PerspectiveCamera::ScreenY(p);
    if (Same(actual.x, x) && Same(actual.y, y)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::hexfloat << "at u = " << u << ", v = " << v << ": (" << actual.x << ", "
           << actual.y << ") instead of (" << x << ", " << y << ")";
}

// Compares every point of the frame with the step-by-step computation.
void ExpectLiteralPoints(const Ellipsoid& ball, const PerspectiveCamera& camera,
                         const FrameData& frame) {
    FramePoints points{};
    ProjectFramePoints(ball, camera, frame, points);

    // The lattice: u and v accumulated by repeated addition of 0.2.
    double u = 0.0;
    for (int m = 0; m < 10; ++m) {
        ASSERT_TRUE(SamePoint(points.lattice[11 * m], camera, ball, u, -1.0)) << "meridian " << m;
        double v = -0.8;
        for (int j = 1; j < 11; ++j) {
            ASSERT_TRUE(SamePoint(points.lattice[11 * m + j], camera, ball, u, v))
                << "meridian " << m << ", row " << j;
            v = v + 0.2;
        }
        u = u + 0.2;
    }

    const double t = static_cast<double>(frame.TimeStamp) * 0.0006666666666666666;
    for (int i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
        const double ui = i == 0 ? 0.0 : static_cast<double>(i) * 0.00390625;
        const double left =
            t + Sine(static_cast<double>(frame.Waveform[0][i]) * 0.012271846303085938) *
                    0.3333333333333333;
        const double right =
            Sine(static_cast<double>(frame.Waveform[1][i]) * 0.012271846303085938) *
                0.3333333333333333 -
            t;
        ASSERT_TRUE(SamePoint(points.left[i], camera, ball, ui, left)) << "left sample " << i;
        ASSERT_TRUE(SamePoint(points.right[i], camera, ball, ui, right)) << "right sample " << i;
    }
}

class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double In(double lo, double hi) {
        return lo + (hi - lo) * (static_cast<double>(engine_() >> 11) * 0x1.0p-53);
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(engine_() & 0xFF); }
    std::uint32_t Word() { return static_cast<std::uint32_t>(engine_()); }

    FrameData Frame() {
        FrameData frame{};
        frame.TimeStamp = Word();
        for (auto& channel : frame.Waveform) {
            for (std::uint8_t& b : channel) {
                b = Byte();
            }
        }
        return frame;
    }

  private:
    std::mt19937_64 engine_;
};

struct SceneCase {
    const char* name;
    bool opened;          // camera at (0, 130, 0) and semi-axes 45, 22, 20
    bool randomCamera;    // some other eye and target
    bool randomBall;      // other semi-axes and centre
    double turnPerFrame;  // the largest increment of each frame's turn
};

std::ostream& operator<<(std::ostream& out, const SceneCase& c) {
    return out << c.name;
}

class FramePointsTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(FramePointsTest, EveryPointIsPointAtProjectedByTheCamera) {
    const SceneCase& c = GetParam();
    Random random(std::hash<std::string>{}(c.name));
    Ellipsoid ball;
    PerspectiveCamera camera(0.0, 1.0, 0.0);
    if (c.opened) {
        camera.LookAt(Vec3(0.0, 0.0, 0.0), Vec3(0.0, 130.0, 0.0));
        ball.SetSemiAxes(45.0, 22.0, 20.0);
    }
    if (c.randomCamera) {
        camera.LookAt(Vec3(random.In(-5, 5), random.In(-5, 5), random.In(-5, 5)),
                      Vec3(random.In(-200, 200), random.In(-200, 200), random.In(-200, 200)));
    }
    if (c.randomBall) {
        ball.SetSemiAxes(random.In(0, 80), random.In(0, 80), random.In(0, 80));
        ball.Translate(Vec3(random.In(-20, 20), random.In(-20, 20), random.In(-20, 20)));
    }
    for (int frame = 0; frame < 60; ++frame) {
        ball.Rotate(0.0, random.In(-c.turnPerFrame, c.turnPerFrame),
                    random.In(-c.turnPerFrame, c.turnPerFrame));
        FrameData data = random.Frame();
        if (frame % 10 == 0) {
            data.TimeStamp = frame % 20 == 0 ? 0u : 4294967295u;
        }
        ExpectLiteralPoints(ball, camera, data);
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FramePointsTest,
                         ::testing::Values(SceneCase{"Opened", true, false, false, 290.0},
                                           SceneCase{"OpenedSlow", true, false, false, 3.0},
                                           SceneCase{"Loaded", false, false, false, 290.0},
                                           SceneCase{"OtherCamera", true, true, false, 290.0},
                                           SceneCase{"OtherBall", true, false, true, 290.0},
                                           SceneCase{"Both", false, true, true, 50.0}),
                         [](const ::testing::TestParamInfo<SceneCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace morvane
