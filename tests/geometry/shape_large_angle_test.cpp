// Rotate and PointAt with angles far beyond a few turns: a ball that has
// turned for years, a curve whose latitude has drifted with the largest time
// stamps, and angles near the top of the double range. The frame must stay
// a right-handed set of unit axes and the points must stay on the surface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/shape.h"
#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

// A unit vector's length and the cross product are computed in a few
// roundings of values below 1.
constexpr double kTolerance = 1e-14;

void ExpectRightHandedUnitAxes(const Shape& shape, const std::string& label) {
    for (const Vec3& axis : {shape.axis1, shape.axis2, shape.axis3}) {
        EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z))
            << label << " " << Show(axis);
        EXPECT_NEAR(axis.Length(), 1.0, kTolerance) << label << " " << Show(axis);
    }
    const Vec3 cross = shape.axis1.Cross(shape.axis2);
    EXPECT_NEAR(cross.x, shape.axis3.x, kTolerance) << label;
    EXPECT_NEAR(cross.y, shape.axis3.y, kTolerance) << label;
    EXPECT_NEAR(cross.z, shape.axis3.z, kTolerance) << label;
    EXPECT_NEAR(shape.axis1.Dot(shape.axis2), 0.0, kTolerance) << label;
}

struct RotationCase {
    const char* name;
    double d1;
    double d2;
    double d3;
};

class ShapeLargeRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(ShapeLargeRotation, KeepsRightHandedUnitAxes) {
    const RotationCase& c = GetParam();
    Ellipsoid shape;
    shape.Rotate(c.d1, c.d2, c.d3);
    ExpectRightHandedUnitAxes(shape, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    HugeAngles, ShapeLargeRotation,
    ::testing::Values(RotationCase{"ThirdBy2p5e10", 0.0, 0.0, 2.5e10},
                      RotationCase{"SecondBy2p5e10", 0.0, 2.5e10, 0.0},
                      RotationCase{"FirstByMinus2p5e10", -2.5e10, 0.0, 0.0},
                      RotationCase{"AllByTenToTheTwelve", 1e12, 1e12, 1e12},
                      RotationCase{"QuietForAgesBothWays", 0.0, -4.3e11, -2.6e11},
                      RotationCase{"NearTenToThe300", 1e300, -1e300, 0.0},
                      RotationCase{"ThirdNearTheLargestDouble", 0.0, 0.0, 1.7e308},
                      RotationCase{"MixedScales", 7.3e19, -3.1e-3, 6.0e150}),
    [](const auto& instance) { return std::string(instance.param.name); });

struct PointCase {
    const char* name;
    double u;
    double v;
};

class ShapeLargePointAt : public ::testing::TestWithParam<PointCase> {};

TEST_P(ShapeLargePointAt, StaysOnTheSurface) {
    const PointCase& c = GetParam();
    Ellipsoid shape;
    shape.SetSemiAxes(45.0, 22.0, 20.0);
    shape.Rotate(0.0, 1e12, -3e9);
    const Vec3 p = shape.PointAt(c.u, c.v);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << Show(p);
    // On the ellipsoid: the sum of the squared scaled projections is 1.
    const double q1 = p.Dot(shape.axis1) / shape.semiAxis1;
    const double q2 = p.Dot(shape.axis2) / shape.semiAxis2;
    const double q3 = p.Dot(shape.axis3) / shape.semiAxis3;
    EXPECT_NEAR(q1 * q1 + q2 * q2 + q3 * q3, 1.0, 1e-12) << Show(p);
}

INSTANTIATE_TEST_SUITE_P(HugeAngles, ShapeLargePointAt,
                         ::testing::Values(PointCase{"LongitudeBy1p35e8", 1.35e8, 0.0},
                                           PointCase{"LatitudeBy1p35e8", 0.0, 1.35e8},
                                           PointCase{"LatestTimeStampLatitude", 0.3, 2863311.863},
                                           PointCase{"BothNearTenToThe300", 1e300, -1e300},
                                           PointCase{"NearTheLargestDoubles", 5e307, -1e308}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace morvane
