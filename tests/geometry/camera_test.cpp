#include "geometry/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <type_traits>

#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

// Cameras own nothing and are never deleted through a base pointer.
static_assert(std::is_polymorphic_v<Camera>);
static_assert(!std::has_virtual_destructor_v<Camera>);
static_assert(std::is_base_of_v<Camera, PerspectiveCamera>);
static_assert(sizeof(PerspectiveCamera) == sizeof(Camera));  // no fields added

::testing::AssertionResult SameState(const Camera& actual, const Camera& expected) {
    for (const auto field : {&Camera::right, &Camera::up, &Camera::target, &Camera::eyeOffset}) {
        if (const auto same = SameBits(actual.*field, expected.*field); !same) {
            return same;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Camera, EyeOnTheYAxisGivesTheSceneFrame) {
    const PerspectiveCamera camera(0.0, 1.0, 0.0);
    EXPECT_TRUE(Near(camera.target, Vec3(0, 0, 0), 0.0));
    EXPECT_TRUE(Near(camera.eyeOffset, Vec3(0, 1, 0), 0.0));
    EXPECT_TRUE(Near(camera.right, Vec3(-1, 0, 0), 0.0));
    EXPECT_TRUE(Near(camera.up, Vec3(0, 0, 1), 0.0));
}

// An all-zero eye point is replaced by (0, 1, 0) as a whole: negative zeros
// in the arguments must not leave their signs in eyeOffset or right.
TEST(Camera, AllZeroEyeIsReplacedByTheYAxis) {
    const PerspectiveCamera reference(0.0, 1.0, 0.0);
    EXPECT_TRUE(SameState(PerspectiveCamera(0.0, 0.0, 0.0), reference));
    EXPECT_TRUE(SameState(PerspectiveCamera(-0.0, 0.0, -0.0), reference));
    EXPECT_TRUE(SameState(PerspectiveCamera(-0.0, -0.0, -0.0), reference));
    EXPECT_TRUE(SameState(Camera(-0.0, -0.0, 0.0), Camera(0.0, 1.0, 0.0)));
}

struct FrameCase {
    const char* name;
    Vec3 target;
    Vec3 eye;
    Vec3 right;
    Vec3 up;
};

class CameraFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CameraFrame, LookAtBuildsTheFrame) {
    const FrameCase& c = GetParam();
    Camera byVectors(0.0, 1.0, 0.0);
    PerspectiveCamera byDoubles(0.0, 1.0, 0.0);
    EXPECT_EQ(byVectors.LookAt(c.target, c.eye), 1);
    EXPECT_EQ(byDoubles.LookAt(c.target.x, c.target.y, c.target.z, c.eye.x, c.eye.y, c.eye.z), 1);
    for (const Camera* camera :
         {static_cast<const Camera*>(&byVectors), static_cast<const Camera*>(&byDoubles)}) {
        EXPECT_TRUE(SameBits(camera->target, c.target));
        EXPECT_TRUE(SameBits(camera->eyeOffset, c.eye - c.target));
        EXPECT_TRUE(Near(camera->right, c.right, 1e-15));
        EXPECT_TRUE(Near(camera->up, c.up, 1e-15));
    }
    // LookFrom keeps the target: moving the eye back gives the same frame.
    Camera moved = byVectors;
    EXPECT_EQ(moved.LookFrom(Vec3(9.0, 9.0, 9.0)), 1);
    EXPECT_EQ(moved.LookFrom(c.eye.x, c.eye.y, c.eye.z), 1);
    EXPECT_TRUE(SameState(moved, byVectors));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraFrame,
    ::testing::Values(FrameCase{"SceneCamera", {0, 0, 0}, {0, 130, 0}, {-1, 0, 0}, {0, 0, 1}},
                      // Straight above or below: the one fixed frame for both.
                      FrameCase{"EyeStraightAbove", {0, 0, 0}, {0, 0, 50}, {1, 0, 0}, {0, -1, 0}},
                      FrameCase{"EyeStraightBelow", {0, 0, 0}, {0, 0, -50}, {1, 0, 0}, {0, -1, 0}},
                      FrameCase{"AboveAnOffTarget", {1, 2, 3}, {1, 2, 4}, {1, 0, 0}, {0, -1, 0}},
                      FrameCase{"General",
                                {1, 2, 3},
                                {4, -6, 8},
                                Vec3(8, 3, 0) / std::sqrt(73.0),
                                Vec3(-15, 40, 73) / std::sqrt(7154.0)}),
    CaseName());

// In the regular case up is the unit vector across the view nearest to +z,
// right is horizontal, and right x up points back at the eye.
TEST(CameraFrame, RegularFramesAreOrthonormalWithUpTowardsZ) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    for (int i = 0; i < 500; ++i) {
        const Vec3 target(coordinate(random), coordinate(random), coordinate(random));
        const Vec3 eye(coordinate(random), coordinate(random), coordinate(random));
        Camera camera(0.0, 1.0, 0.0);
        ASSERT_EQ(camera.LookAt(target, eye), 1);
        const Vec3 view = camera.eyeOffset / camera.eyeOffset.Length();
        ASSERT_NEAR(camera.right.Length(), 1.0, 1e-14) << i;
        ASSERT_NEAR(camera.up.Length(), 1.0, 1e-14) << i;
        ASSERT_NEAR(camera.right.Dot(camera.up), 0.0, 1e-14) << i;
        ASSERT_NEAR(camera.right.Dot(view), 0.0, 1e-14) << i;
        ASSERT_NEAR(camera.up.Dot(view), 0.0, 1e-14) << i;
        ASSERT_NEAR(camera.right.z, 0.0, 1e-15) << i;
        ASSERT_GT(camera.up.z, 0.0) << i;
        ASSERT_TRUE(Near(camera.right.Cross(camera.up), view, 1e-14)) << i;
    }
}

// An eye on the target yields 0; LookAt has stored the new target already,
// and the rest of the frame stays as it was.
TEST(Camera, EyeOnTheTargetChangesNothingElse) {
    PerspectiveCamera camera(4.0, -6.0, 8.0);
    const PerspectiveCamera before = camera;
    EXPECT_EQ(camera.LookFrom(0.0, 0.0, 0.0), 0);
    EXPECT_TRUE(SameState(camera, before));

    EXPECT_EQ(camera.LookAt(5.0, 5.0, 5.0, 5.0, 5.0, 5.0), 0);
    EXPECT_TRUE(SameBits(camera.target, Vec3(5.0, 5.0, 5.0)));
    EXPECT_TRUE(SameBits(camera.eyeOffset, before.eyeOffset));
    EXPECT_TRUE(SameBits(camera.right, before.right));
    EXPECT_TRUE(SameBits(camera.up, before.up));
}

struct ProjectionCase {
    const char* name;
    Vec3 point;
    Vec2 parallel;
    Vec2 perspective;
    Vec3 target{0.0, 0.0, 0.0};  // the eye is 130 units from it along +y
};

class CameraProjection : public ::testing::TestWithParam<ProjectionCase> {};

void ExpectScreen(const Vec2& actual, const Vec2& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
}

// The scene's placement: eye 130 units along +y from the target (the origin
// unless a row says otherwise). Every value below is the correctly rounded
// quotient, so it is exact.
TEST_P(CameraProjection, ParallelAndPerspective) {
    const ProjectionCase& c = GetParam();
    Camera parallel(0.0, 1.0, 0.0);
    PerspectiveCamera perspective(0.0, 1.0, 0.0);
    const Vec3 eye = c.target + Vec3(0.0, 130.0, 0.0);
    ASSERT_EQ(parallel.LookAt(c.target, eye), 1);
    ASSERT_EQ(perspective.LookAt(c.target, eye), 1);
    const Vec3& p = c.point;

    ExpectScreen(Vec2(parallel.ScreenX(p), parallel.ScreenY(p)), c.parallel);
    ExpectScreen(parallel.ProjectPoint(p), c.parallel);
    ExpectScreen(parallel.ProjectCoordinates(p.x, p.y, p.z), c.parallel);

    ExpectScreen(Vec2(perspective.ScreenX(p), perspective.ScreenY(p)), c.perspective);
    // Through the base class, ProjectPoint and ProjectCoordinates reach the
    // perspective ScreenX and ScreenY.
    const Camera& asBase = perspective;
    ExpectScreen(asBase.ProjectPoint(p), c.perspective);
    ExpectScreen(asBase.ProjectCoordinates(p.x, p.y, p.z), c.perspective);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraProjection,
    ::testing::Values(ProjectionCase{"Target", {0, 0, 0}, {0, 0}, {0, 0}},
                      // Beyond the target plane: shrunk by 130 / 110.
                      ProjectionCase{
                          "BehindTheTargetPlane", {10, 20, 5}, {-10, 5}, {-130.0 / 11, 65.0 / 11}},
                      // Halfway to the eye: enlarged twice.
                      ProjectionCase{"HalfwayToTheEye", {0, 65, 10}, {0, 10}, {0, 20}},
                      // On the target plane both projections agree.
                      ProjectionCase{"OnTheTargetPlane", {-7, 0, 3}, {7, 3}, {7, 3}},
                      // Everything is measured from the target.
                      ProjectionCase{"ShiftedTarget", {5, -3, 2}, {0, 0}, {0, 0}, {5, -3, 2}},
                      ProjectionCase{"ShiftedTargetBehindThePlane",
                                     {15, 17, 7},
                                     {-10, 5},
                                     {-130.0 / 11, 65.0 / 11},
                                     {5, -3, 2}}),
    CaseName());

// (k * Dot(d, right)) / (k - Dot(E, d)) with k = Dot(E, E), in this order.
// For the points below, scaling Dot(d, right) by the quotient k / (k - ...)
// instead rounds differently, so a regrouped formula shows.
TEST(PerspectiveCamera, ScreenCoordinatesFollowTheFormulaExactly) {
    PerspectiveCamera camera(0.0, 1.0, 0.0);
    ASSERT_EQ(camera.LookAt(Vec3(1.0, 2.0, 3.0), Vec3(4.0, -6.0, 8.0)), 1);
    const Vec3 e = camera.eyeOffset;
    const double k = e.x * e.x + (e.y * e.y + e.z * e.z);
    const Vec3 points[] = {{10, 20, 5}, {-3.25, 7.5, 1}, {0.1, -0.2, 0.3}, {100, 50, -25}};
    int regroupedDiffers = 0;
    for (const Vec3& p : points) {
        const Vec3 d(p.x - 1.0, p.y - 2.0, p.z - 3.0);
        const auto dot = [](const Vec3& a, const Vec3& b) {
            return a.x * b.x + (a.y * b.y + a.z * b.z);
        };
        const double denominator = k - dot(e, d);
        const double x = (k * dot(d, camera.right)) / denominator;
        const double y = (k * dot(d, camera.up)) / denominator;
        if (!SameBits(x, dot(d, camera.right) * (k / denominator)) ||
            !SameBits(y, dot(d, camera.up) * (k / denominator))) {
            ++regroupedDiffers;
        }
        EXPECT_TRUE(SameBits(camera.ScreenX(p), x)) << camera.ScreenX(p) << " vs " << x;
        EXPECT_TRUE(SameBits(camera.ScreenY(p), y)) << camera.ScreenY(p) << " vs " << y;
    }
    EXPECT_GT(regroupedDiffers, 0);
}

}  // namespace
}  // namespace morvane
