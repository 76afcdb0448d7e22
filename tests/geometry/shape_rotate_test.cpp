// Shape::Rotate: accumulation and the one-time wrap of the angles, the split
// of three non-zero increments, and the axes built from the angles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "geometry/shape.h"
#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Angles {
    double a1;
    double a2;
    double a3;
};

struct WrapCase {
    const char* name;
    Angles start;
    Angles increment;
    Angles expected;
};

class ShapeRotateWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ShapeRotateWrap, AccumulatesAndWrapsEachSumOnce) {
    const WrapCase& c = GetParam();
    Ellipsoid shape;
    shape.angle1 = c.start.a1;
    shape.angle2 = c.start.a2;
    shape.angle3 = c.start.a3;
    shape.Rotate(c.increment.a1, c.increment.a2, c.increment.a3);
    EXPECT_TRUE(SameBits(shape.angle1, c.expected.a1)) << shape.angle1;
    EXPECT_TRUE(SameBits(shape.angle2, c.expected.a2)) << shape.angle2;
    EXPECT_TRUE(SameBits(shape.angle3, c.expected.a3)) << shape.angle3;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeRotateWrap,
    ::testing::Values(
        // Exactly 360 is not above 360 and stays.
        WrapCase{"ExactlyThreeSixtyStays", {350, 350, 350}, {10, 10, 0}, {360, 360, 350}},
        // One subtraction only, even above 720.
        WrapCase{"WrapsOnce", {300, 300, 300}, {500, 500, 0}, {440, 440, 300}},
        // All three non-zero: (500, 500, 0) first, then (0, 0, 500), which
        // wraps the first two angles a second time.
        WrapCase{"ThreeIncrementsSplit", {300, 300, 300}, {500, 500, 500}, {80, 80, 440}},
        // Only two non-zero (the renderer's Rotate(0, d2, d3)): no split.
        WrapCase{"TwoIncrementsDoNotSplit", {300, 300, 300}, {0, 500, 500}, {300, 440, 440}},
        // A NaN increment counts as zero for the split, so angle2 is wrapped
        // only once; angle1 becomes NaN.
        WrapCase{"NaNCountsAsZeroForTheSplit", {300, 300, 300}, {kNaN, 500, 500}, {kNaN, 440, 440}},
        // No lower wrap.
        WrapCase{"NegativeStaysNegative", {10, 10, 10}, {-50, -50, -50}, {-40, -40, -40}},
        // A zero rotation still applies the wrap test.
        WrapCase{"ZeroRotationWrapsAStoredAngle", {0, 440, 0}, {0, 0, 0}, {0, 80, 0}}),
    CaseName());

struct AxesCase {
    const char* name;
    Angles increment;
    Vec3 axis1;
    Vec3 axis2;
    Vec3 axis3;
};

class ShapeRotateAxes : public ::testing::TestWithParam<AxesCase> {};

// 90 degrees with the factor 0.01745327777778 is 1.570795 radians, whose
// cosine is about 0.0000013268 rather than 0: the constant shows in the axes.
TEST_P(ShapeRotateAxes, QuarterTurnsOfTheFactor) {
    const AxesCase& c = GetParam();
    Ellipsoid shape;
    shape.Rotate(c.increment.a1, c.increment.a2, c.increment.a3);
    EXPECT_TRUE(Near(shape.axis1, c.axis1, 1e-9));
    EXPECT_TRUE(Near(shape.axis2, c.axis2, 1e-9));
    EXPECT_TRUE(Near(shape.axis3, c.axis3, 1e-9));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeRotateAxes,
    ::testing::Values(
        AxesCase{"AboutWorldX", {0, 90, 0}, {1, 0, 0}, {0, 0.0000013268, 1}, {0, -1, 0.0000013268}},
        AxesCase{"AboutWorldZ", {90, 0, 0}, {0.0000013268, 1, 0}, {-1, 0.0000013268, 0}, {0, 0, 1}},
        AxesCase{"AboutWorldYNegatively",
                 {0, 0, 90},
                 {0.0000013268, 0, 1},
                 {0, 1, 0},
                 {-1, 0, 0.0000013268}}),
    CaseName());

TEST(ShapeRotate, ZeroRotationOfAFreshShapeKeepsTheWorldAxes) {
    Ellipsoid shape;
    shape.Rotate(0.0, 0.0, 0.0);
    // By value: -s1 * c2 is -0 here, which is the formula's own result.
    EXPECT_TRUE(Near(shape.axis1, Vec3(1.0, 0.0, 0.0), 0.0));
    EXPECT_TRUE(Near(shape.axis2, Vec3(0.0, 1.0, 0.0), 0.0));
    EXPECT_TRUE(Near(shape.axis3, Vec3(0.0, 0.0, 1.0), 0.0));
}

// Subtracting 360 degrees subtracts 6.28318 radians, not a full turn, so the
// wrap itself turns the axes a little (by about 5.3e-6 radians).
TEST(ShapeRotate, WrapTurnsTheAxesSlightly) {
    Ellipsoid shape;
    shape.Rotate(0.0, 300.0, 0.0);
    shape.Rotate(0.0, 500.0, 0.0);
    ASSERT_EQ(shape.angle2, 440.0);
    const Vec3 before = shape.axis2;
    shape.Rotate(0.0, 0.0, 0.0);
    ASSERT_EQ(shape.angle2, 80.0);
    const double moved = (shape.axis2 - before).Length();
    EXPECT_GT(moved, 5e-6);
    EXPECT_LT(moved, 6e-6);
}

// The axes come from the accumulated angles alone, never from the previous
// axes: two paths to the same angles give the same bits.
TEST(ShapeRotate, AxesDependOnlyOnTheAccumulatedAngles) {
    Ellipsoid stepwise;
    stepwise.Rotate(10.0, 20.0, 30.0);
    stepwise.Rotate(10.0, 20.0, 30.0);
    Ellipsoid direct;
    direct.Rotate(20.0, 40.0, 0.0);
    direct.Rotate(0.0, 0.0, 60.0);
    ASSERT_EQ(stepwise.angle1, direct.angle1);
    ASSERT_EQ(stepwise.angle2, direct.angle2);
    ASSERT_EQ(stepwise.angle3, direct.angle3);
    EXPECT_TRUE(SameBits(stepwise.axis1, direct.axis1));
    EXPECT_TRUE(SameBits(stepwise.axis2, direct.axis2));
    EXPECT_TRUE(SameBits(stepwise.axis3, direct.axis3));
}

// The axes are the products of the six sines and cosines formed left to
// right. At (131, 245, 251) degrees s1*s2*s3 and s1*(s2*s3), and likewise
// s1*s2*c3 and s1*(s2*c3), round differently, so a regrouped product shows.
TEST(ShapeRotate, AxesAreTheLeftToRightProducts) {
    Ellipsoid shape;
    shape.Rotate(131.0, 245.0, 251.0);
    const double t1 = 131.0 * 0.01745327777778;
    const double t2 = 245.0 * 0.01745327777778;
    const double t3 = 251.0 * 0.01745327777778;
    const double s1 = std::sin(t1);
    const double c1 = std::cos(t1);
    const double s2 = std::sin(t2);
    const double c2 = std::cos(t2);
    const double s3 = std::sin(t3);
    const double c3 = std::cos(t3);

    const Vec3 axis1(c1 * c3 + s1 * s2 * s3, s1 * c3 - c1 * s2 * s3, c2 * s3);
    const Vec3 axis2(-s1 * c2, c1 * c2, s2);
    const Vec3 axis3(s1 * s2 * c3 - c1 * s3, -s1 * s3 - c1 * s2 * c3, c2 * c3);
    ASSERT_FALSE(
        SameBits(axis1, Vec3(c1 * c3 + s1 * (s2 * s3), s1 * c3 - c1 * (s2 * s3), c2 * s3)));
    ASSERT_FALSE(
        SameBits(axis3, Vec3(s1 * (s2 * c3) - c1 * s3, -s1 * s3 - c1 * (s2 * c3), c2 * c3)));

    EXPECT_TRUE(SameBits(shape.axis1, axis1));
    EXPECT_TRUE(SameBits(shape.axis2, axis2));
    EXPECT_TRUE(SameBits(shape.axis3, axis3));
}

// For any angles the axes form a right-handed orthonormal frame.
TEST(ShapeRotate, AxesStayOrthonormalAndRightHanded) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> increment(-400.0, 400.0);
    Ellipsoid shape;
    for (int i = 0; i < 500; ++i) {
        shape.Rotate(increment(random), increment(random), increment(random));
        const Vec3& a1 = shape.axis1;
        const Vec3& a2 = shape.axis2;
        const Vec3& a3 = shape.axis3;
        ASSERT_NEAR(a1.Length(), 1.0, 1e-14) << i;
        ASSERT_NEAR(a2.Length(), 1.0, 1e-14) << i;
        ASSERT_NEAR(a3.Length(), 1.0, 1e-14) << i;
        ASSERT_NEAR(a1.Dot(a2), 0.0, 1e-14) << i;
        ASSERT_NEAR(a1.Dot(a3), 0.0, 1e-14) << i;
        ASSERT_NEAR(a2.Dot(a3), 0.0, 1e-14) << i;
        ASSERT_TRUE(Near(a3, a1.Cross(a2), 1e-14)) << i;
    }
}

// A NaN angle stays NaN; only the axis components that depend on it follow.
TEST(ShapeRotate, NaNIncrementPoisonsItsAngleForGood) {
    Ellipsoid shape;
    shape.Rotate(kNaN, 0.0, 0.0);
    shape.Rotate(-1000.0, 30.0, 0.0);
    EXPECT_TRUE(std::isnan(shape.angle1));
    EXPECT_EQ(shape.angle2, 30.0);
    EXPECT_TRUE(std::isnan(shape.axis2.x));
    EXPECT_TRUE(std::isnan(shape.axis2.y));
    EXPECT_EQ(shape.axis2.z, std::sin(30.0 * 0.01745327777778));
    EXPECT_EQ(shape.axis1.z, 0.0);
}

}  // namespace
}  // namespace morvane
