// PointAt of the four kinds: the surface points of a fresh shape, and the
// exact order of the products and sums on a turned, scaled, moved shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/shape.h"
#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

enum class Kind { kEllipsoid, kCylinder, kBox, kCone };

// Calls PointAt through the base class, as any caller of the family would.
Vec3 PointOf(Kind kind, double u, double v) {
    const Ellipsoid ellipsoid;
    const Cylinder cylinder;
    const Box box;
    const Cone cone;
    const Shape* shapes[] = {&ellipsoid, &cylinder, &box, &cone};
    return shapes[static_cast<int>(kind)]->PointAt(u, v);
}

struct PointCase {
    const char* name;
    Kind kind;
    double u;
    double v;
    Vec3 expected;
    double tolerance;  // 0: exact
};

class ShapePointAt : public ::testing::TestWithParam<PointCase> {};

TEST_P(ShapePointAt, OfAFreshShape) {
    const PointCase& c = GetParam();
    const Vec3 point = PointOf(c.kind, c.u, c.v);
    if (c.tolerance == 0.0) {
        EXPECT_EQ(point.x, c.expected.x);
        EXPECT_EQ(point.y, c.expected.y);
        EXPECT_EQ(point.z, c.expected.z);
    } else {
        EXPECT_TRUE(Near(point, c.expected, c.tolerance));
    }
}

constexpr double kAbout = 1e-9;

INSTANTIATE_TEST_SUITE_P(
    Table, ShapePointAt,
    ::testing::Values(
        PointCase{"EllipsoidEquatorStart", Kind::kEllipsoid, 0.0, 0.0, {30, 0, 0}, 0.0},
        PointCase{"EllipsoidHalfTurn", Kind::kEllipsoid, 1.0, 0.0, {-30, 0, 0}, kAbout},
        PointCase{"EllipsoidQuarterTurn", Kind::kEllipsoid, 0.5, 0.0, {0, 30, 0}, kAbout},
        PointCase{"EllipsoidNorthPole", Kind::kEllipsoid, 0.3, 1.0, {0, 0, 30}, kAbout},
        PointCase{"EllipsoidSouthPole", Kind::kEllipsoid, -0.7, -1.0, {0, 0, -30}, kAbout},
        PointCase{"CylinderSide", Kind::kCylinder, 0.0, 0.5, {30, 0, 15}, 0.0},
        // cos(0.5 * 3.14159) is 1.3268e-6, not 0.
        PointCase{"CylinderBottomRim", Kind::kCylinder, 0.5, -1.0, {0.000039804, 30, -30}, kAbout},
        // 0.75 is not above 0.75; v = 0 counts as the negative face.
        PointCase{"BoxBoundaryAndZeroV", Kind::kBox, 0.75, 0.0, {30, -30, -30}, 0.0},
        PointCase{"BoxPastBoundary", Kind::kBox, 0.7500001, 1.0, {-30, -30, 30}, 0.0},
        PointCase{"BoxMiddle", Kind::kBox, 0.0, 0.5, {30, 30, 30}, 0.0},
        PointCase{"BoxNegativeHalf", Kind::kBox, -0.5, -1.0, {-30, 30, -30}, 0.0},
        PointCase{"BoxQuarterIsNotAbove", Kind::kBox, 0.25, 1.0, {30, 30, 30}, 0.0},
        PointCase{"BoxMinusQuarterIsNotBelow", Kind::kBox, -0.25, 1.0, {30, 30, 30}, 0.0},
        PointCase{"ConeApex", Kind::kCone, 0.3, 0.0, {0, 0, 0}, 0.0},
        PointCase{"ConeApexAnyU", Kind::kCone, -0.9, 0.0, {0, 0, 0}, 0.0},
        PointCase{"ConeHalfway", Kind::kCone, 0.3, 0.5, {8.816788445, 12.135247897, 15}, kAbout},
        PointCase{"ConeNegativeVMirrorsNothing",
                  Kind::kCone,
                  0.3,
                  -0.5,
                  {8.816788445, 12.135247897, 15},
                  kAbout}),
    CaseName());

// Exact order: every term scales its axis by the listed factors one after
// another, and the terms are summed in a fixed order. The shape below (turned
// to (131, 245, 251) degrees, semi-axes (38, 37, 15), centre (48, -10, 15.5),
// sampled at u = 0.77, v = 0.56) is chosen so that regrouping the factors or
// moving the centre to the other end of the sum changes at least one
// component. Each test first shows that, then checks the kind.
template <typename ShapeKind>
ShapeKind TurnedShape() {
    ShapeKind shape;
    shape.Rotate(131.0, 245.0, 251.0);
    shape.SetSemiAxes(38.0, 37.0, 15.0);
    shape.Translate(Vec3(48.0, -10.0, 15.5));
    return shape;
}

constexpr double kU = 0.77;
constexpr double kV = 0.56;

// One component of each vector; the tests compute x, y and z alike.
struct Parts {
    double axis1;
    double axis2;
    double axis3;
    double centre;
};

Parts Component(const Shape& s, int i) {
    const auto pick = [i](const Vec3& v) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); };
    return Parts{pick(s.axis1), pick(s.axis2), pick(s.axis3), pick(s.centre)};
}

// Applies one way of computing a component to all three.
template <typename Rule>
Vec3 ByComponent(const Shape& s, Rule rule) {
    return Vec3(rule(Component(s, 0)), rule(Component(s, 1)), rule(Component(s, 2)));
}

TEST(EllipsoidPointAt, MultipliesLeftToRightAndAddsTheCentreLast) {
    const Ellipsoid shape = TurnedShape<Ellipsoid>();
    const double lon = kU * 3.14159265359;
    const double lat = kV * 1.570796326795;
    const double cosLon = std::cos(lon);
    const double sinLon = std::sin(lon);
    const double cosLat = std::cos(lat);
    const double sinLat = std::sin(lat);
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;

    const Vec3 exact = ByComponent(shape, [&](Parts p) {
        return ((p.axis1 * cosLon * cosLat * a1 + p.axis2 * sinLon * cosLat * a2) +
                p.axis3 * sinLat * a3) +
               p.centre;
    });
    const Vec3 factorsFirst = ByComponent(shape, [&](Parts p) {
        return ((p.axis1 * (cosLon * cosLat * a1) + p.axis2 * (sinLon * cosLat * a2)) +
                p.axis3 * (sinLat * a3)) +
               p.centre;
    });
    const Vec3 latitudeWithSemiAxis = ByComponent(shape, [&](Parts p) {
        return ((p.axis1 * cosLon * (cosLat * a1) + p.axis2 * sinLon * cosLat * a2) +
                p.axis3 * sinLat * a3) +
               p.centre;
    });
    const Vec3 centreFirst = ByComponent(shape, [&](Parts p) {
        return ((p.centre + p.axis1 * cosLon * cosLat * a1) + p.axis2 * sinLon * cosLat * a2) +
               p.axis3 * sinLat * a3;
    });
    const Vec3 lastTermsFirst = ByComponent(shape, [&](Parts p) {
        return (p.axis1 * cosLon * cosLat * a1 +
                (p.axis2 * sinLon * cosLat * a2 + p.axis3 * sinLat * a3)) +
               p.centre;
    });
    ASSERT_FALSE(SameBits(factorsFirst, exact));
    ASSERT_FALSE(SameBits(latitudeWithSemiAxis, exact));
    ASSERT_FALSE(SameBits(centreFirst, exact));
    ASSERT_FALSE(SameBits(lastTermsFirst, exact));

    EXPECT_TRUE(SameBits(shape.PointAt(kU, kV), exact));
}

TEST(CylinderPointAt, MultipliesLeftToRightAndAddsTheCentreLast) {
    const Cylinder shape = TurnedShape<Cylinder>();
    const double a = kU * 3.14159;
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;

    const Vec3 exact = ByComponent(shape, [&](Parts p) {
        return ((p.axis1 * cosA * a1 + p.axis2 * sinA * a2) + p.axis3 * kV * a3) + p.centre;
    });
    const Vec3 factorsFirst = ByComponent(shape, [&](Parts p) {
        return ((p.axis1 * (cosA * a1) + p.axis2 * (sinA * a2)) + p.axis3 * (kV * a3)) + p.centre;
    });
    const Vec3 centreFirst = ByComponent(shape, [&](Parts p) {
        return ((p.centre + p.axis1 * cosA * a1) + p.axis2 * sinA * a2) + p.axis3 * kV * a3;
    });
    const Vec3 lastTermsFirst = ByComponent(shape, [&](Parts p) {
        return (p.axis1 * cosA * a1 + (p.axis2 * sinA * a2 + p.axis3 * kV * a3)) + p.centre;
    });
    ASSERT_FALSE(SameBits(factorsFirst, exact));
    ASSERT_FALSE(SameBits(centreFirst, exact));
    ASSERT_FALSE(SameBits(lastTermsFirst, exact));

    EXPECT_TRUE(SameBits(shape.PointAt(kU, kV), exact));
}

TEST(ConePointAt, MultipliesLeftToRightAndStartsFromTheCentre) {
    const Cone shape = TurnedShape<Cone>();
    const double a = kU * 3.14159;
    const double w = std::fabs(kV);
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;

    const Vec3 exact = ByComponent(shape, [&](Parts p) {
        return ((p.centre + p.axis1 * cosA * a1 * w) + p.axis2 * sinA * a2 * w) + p.axis3 * w * a3;
    });
    const Vec3 factorsFirst = ByComponent(shape, [&](Parts p) {
        return ((p.centre + p.axis1 * (cosA * a1 * w)) + p.axis2 * (sinA * a2 * w)) +
               p.axis3 * (w * a3);
    });
    const Vec3 heightFactorsSwapped = ByComponent(shape, [&](Parts p) {
        return ((p.centre + p.axis1 * cosA * a1 * w) + p.axis2 * sinA * a2 * w) + p.axis3 * a3 * w;
    });
    const Vec3 centreLast = ByComponent(shape, [&](Parts p) {
        return ((p.axis1 * cosA * a1 * w + p.axis2 * sinA * a2 * w) + p.axis3 * w * a3) + p.centre;
    });
    ASSERT_FALSE(SameBits(factorsFirst, exact));
    ASSERT_FALSE(SameBits(heightFactorsSwapped, exact));
    ASSERT_FALSE(SameBits(centreLast, exact));

    EXPECT_TRUE(SameBits(shape.PointAt(kU, kV), exact));
    EXPECT_TRUE(SameBits(shape.PointAt(kU, -kV), exact));
}

// The corner (A, B, S) = (1, -1, 1) of u = 0.5, v = 1.
TEST(BoxPointAt, StartsFromTheCentreAndAddsTheAxesInOrder) {
    const Box shape = TurnedShape<Box>();
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;

    const Vec3 exact = ByComponent(shape, [&](Parts p) {
        return ((p.centre + p.axis1 * 1.0 * a1) + p.axis2 * -1.0 * a2) + p.axis3 * 1.0 * a3;
    });
    const Vec3 centreLast = ByComponent(shape, [&](Parts p) {
        return ((p.axis1 * 1.0 * a1 + p.axis2 * -1.0 * a2) + p.axis3 * 1.0 * a3) + p.centre;
    });
    const Vec3 lastTermsFirst = ByComponent(shape, [&](Parts p) {
        return (p.centre + p.axis1 * 1.0 * a1) + (p.axis2 * -1.0 * a2 + p.axis3 * 1.0 * a3);
    });
    ASSERT_FALSE(SameBits(centreLast, exact));
    ASSERT_FALSE(SameBits(lastTermsFirst, exact));

    EXPECT_TRUE(SameBits(shape.PointAt(0.5, 1.0), exact));
}

// A negative semi-axis (possible after Scale) reverses its term.
TEST(EllipsoidPointAt, NegativeSemiAxisReversesItsTerm) {
    Ellipsoid shape;
    shape.Scale(-1.0, 1.0, 1.0);
    EXPECT_TRUE(Near(shape.PointAt(0.0, 0.0), Vec3(-30.0, 0.0, 0.0), 0.0));
}

}  // namespace
}  // namespace morvane
