// PointAt of the four kinds: the surface points of a fresh shape, and the
// exact order of the products and sums on a turned, scaled, moved shape.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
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
        PointCase{"ConeNegativeVGivesTheSamePoint",
                  Kind::kCone,
                  0.3,
                  -0.5,
                  {8.816788445, 12.135247897, 15},
                  kAbout}),
    CaseName());

// Exact order: every term scales its axis by the listed factors one after
// another, and the terms are summed in a fixed order. The shape below (turned
// to (131, 245, 251) degrees, semi-axes (38, 37, 15), centre (48, -10, 15.5))
// and each kind's (u, v) are chosen so that every single slip (one term's
// factors regrouped or swapped, the centre added at the other end, two terms
// summed first) changes at least one component. Each test first shows that
// for every slip it lists, then checks the kind against the exact sum.
template <typename ShapeKind>
ShapeKind TurnedShape() {
    ShapeKind shape;
    shape.Rotate(131.0, 245.0, 251.0);
    shape.SetSemiAxes(38.0, 37.0, 15.0);
    shape.Translate(Vec3(48.0, -10.0, 15.5));
    return shape;
}

// One component of each vector; the rules below compute x, y and z alike.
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

struct Slip {
    const char* what;
    Vec3 point;
};

void ExpectEverySlipShows(const Vec3& exact, std::initializer_list<Slip> slips) {
    for (const Slip& slip : slips) {
        EXPECT_FALSE(SameBits(slip.point, exact)) << slip.what << " gives the same bits";
    }
}

TEST(EllipsoidPointAt, MultipliesLeftToRightAndAddsTheCentreLast) {
    const Ellipsoid shape = TurnedShape<Ellipsoid>();
    const double u = -0.95;
    const double v = 0.39;
    const double cL = std::cos(u * 3.14159265359);
    const double sL = std::sin(u * 3.14159265359);
    const double cB = std::cos(v * 1.570796326795);
    const double sB = std::sin(v * 1.570796326795);
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;
    const auto t1 = [&](Parts p) { return p.axis1 * cL * cB * a1; };
    const auto t2 = [&](Parts p) { return p.axis2 * sL * cB * a2; };
    const auto t3 = [&](Parts p) { return p.axis3 * sB * a3; };

    const Vec3 exact =
        ByComponent(shape, [&](Parts p) { return ((t1(p) + t2(p)) + t3(p)) + p.centre; });
    ExpectEverySlipShows(
        exact,
        {{"T1 factors first", ByComponent(shape,
                                          [&](Parts p) {
                                              return ((p.axis1 * (cL * cB * a1) + t2(p)) + t3(p)) +
                                                     p.centre;
                                          })},
         {"T1 cos B times semi-axis first",
          ByComponent(
              shape,
              [&](Parts p) { return ((p.axis1 * cL * (cB * a1) + t2(p)) + t3(p)) + p.centre; })},
         {"T2 factors first", ByComponent(shape,
                                          [&](Parts p) {
                                              return ((t1(p) + p.axis2 * (sL * cB * a2)) + t3(p)) +
                                                     p.centre;
                                          })},
         {"T2 cos B times semi-axis first",
          ByComponent(
              shape,
              [&](Parts p) { return ((t1(p) + p.axis2 * sL * (cB * a2)) + t3(p)) + p.centre; })},
         {"T3 factors first",
          ByComponent(shape,
                      [&](Parts p) { return ((t1(p) + t2(p)) + p.axis3 * (sB * a3)) + p.centre; })},
         {"centre first",
          ByComponent(shape, [&](Parts p) { return ((p.centre + t1(p)) + t2(p)) + t3(p); })},
         {"T2 + T3 first",
          ByComponent(shape, [&](Parts p) { return (t1(p) + (t2(p) + t3(p))) + p.centre; })},
         {"T3 + centre first",
          ByComponent(shape, [&](Parts p) { return (t1(p) + t2(p)) + (t3(p) + p.centre); })}});

    EXPECT_TRUE(SameBits(shape.PointAt(u, v), exact));
}

TEST(CylinderPointAt, MultipliesLeftToRightAndAddsTheCentreLast) {
    const Cylinder shape = TurnedShape<Cylinder>();
    const double u = -0.94;
    const double v = -0.98;
    const double cA = std::cos(u * 3.14159);
    const double sA = std::sin(u * 3.14159);
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;
    const auto t1 = [&](Parts p) { return p.axis1 * cA * a1; };
    const auto t2 = [&](Parts p) { return p.axis2 * sA * a2; };
    const auto t3 = [&](Parts p) { return p.axis3 * v * a3; };

    const Vec3 exact =
        ByComponent(shape, [&](Parts p) { return ((t1(p) + t2(p)) + t3(p)) + p.centre; });
    ExpectEverySlipShows(
        exact,
        {{"T1 factors first",
          ByComponent(shape,
                      [&](Parts p) { return ((p.axis1 * (cA * a1) + t2(p)) + t3(p)) + p.centre; })},
         {"T2 factors first",
          ByComponent(shape,
                      [&](Parts p) { return ((t1(p) + p.axis2 * (sA * a2)) + t3(p)) + p.centre; })},
         {"T3 factors first",
          ByComponent(shape,
                      [&](Parts p) { return ((t1(p) + t2(p)) + p.axis3 * (v * a3)) + p.centre; })},
         {"centre first",
          ByComponent(shape, [&](Parts p) { return ((p.centre + t1(p)) + t2(p)) + t3(p); })},
         {"T2 + T3 first",
          ByComponent(shape, [&](Parts p) { return (t1(p) + (t2(p) + t3(p))) + p.centre; })},
         {"T3 + centre first",
          ByComponent(shape, [&](Parts p) { return (t1(p) + t2(p)) + (t3(p) + p.centre); })}});

    EXPECT_TRUE(SameBits(shape.PointAt(u, v), exact));
}

TEST(ConePointAt, MultipliesLeftToRightAndStartsFromTheCentre) {
    const Cone shape = TurnedShape<Cone>();
    const double u = -0.98;
    const double v = -0.87;
    const double w = std::fabs(v);
    const double cA = std::cos(u * 3.14159);
    const double sA = std::sin(u * 3.14159);
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;
    const auto t1 = [&](Parts p) { return p.axis1 * cA * a1 * w; };
    const auto t2 = [&](Parts p) { return p.axis2 * sA * a2 * w; };
    const auto t3 = [&](Parts p) { return p.axis3 * w * a3; };

    const Vec3 exact =
        ByComponent(shape, [&](Parts p) { return ((p.centre + t1(p)) + t2(p)) + t3(p); });
    ExpectEverySlipShows(
        exact,
        {{"T1 factors first",
          ByComponent(
              shape,
              [&](Parts p) { return ((p.centre + p.axis1 * (cA * a1 * w)) + t2(p)) + t3(p); })},
         {"T1 semi-axis times w first",
          ByComponent(
              shape,
              [&](Parts p) { return ((p.centre + p.axis1 * cA * (a1 * w)) + t2(p)) + t3(p); })},
         {"T2 factors first",
          ByComponent(
              shape,
              [&](Parts p) { return ((p.centre + t1(p)) + p.axis2 * (sA * a2 * w)) + t3(p); })},
         {"T2 semi-axis times w first",
          ByComponent(
              shape,
              [&](Parts p) { return ((p.centre + t1(p)) + p.axis2 * sA * (a2 * w)) + t3(p); })},
         {"T3 factors first",
          ByComponent(shape,
                      [&](Parts p) { return ((p.centre + t1(p)) + t2(p)) + p.axis3 * (w * a3); })},
         {"T3 factors swapped",
          ByComponent(shape,
                      [&](Parts p) { return ((p.centre + t1(p)) + t2(p)) + p.axis3 * a3 * w; })},
         {"centre last",
          ByComponent(shape, [&](Parts p) { return ((t1(p) + t2(p)) + t3(p)) + p.centre; })},
         {"T1 + T2 first",
          ByComponent(shape, [&](Parts p) { return (p.centre + (t1(p) + t2(p))) + t3(p); })},
         {"T2 + T3 first",
          ByComponent(shape, [&](Parts p) { return (p.centre + t1(p)) + (t2(p) + t3(p)); })}});

    EXPECT_TRUE(SameBits(shape.PointAt(u, v), exact));
    EXPECT_TRUE(SameBits(shape.PointAt(u, -v), exact));
}

// The corner (A, B, S) = (-1, -1, 1) of u = 1, v = 1. The signs are exact
// factors, so only the order of the sum can slip.
TEST(BoxPointAt, StartsFromTheCentreAndAddsTheAxesInOrder) {
    const Box shape = TurnedShape<Box>();
    const double a1 = shape.semiAxis1;
    const double a2 = shape.semiAxis2;
    const double a3 = shape.semiAxis3;
    const auto t1 = [&](Parts p) { return p.axis1 * -1.0 * a1; };
    const auto t2 = [&](Parts p) { return p.axis2 * -1.0 * a2; };
    const auto t3 = [&](Parts p) { return p.axis3 * 1.0 * a3; };

    const Vec3 exact =
        ByComponent(shape, [&](Parts p) { return ((p.centre + t1(p)) + t2(p)) + t3(p); });
    ExpectEverySlipShows(
        exact, {{"centre last",
                 ByComponent(shape, [&](Parts p) { return ((t1(p) + t2(p)) + t3(p)) + p.centre; })},
                {"T1 + T2 first",
                 ByComponent(shape, [&](Parts p) { return (p.centre + (t1(p) + t2(p))) + t3(p); })},
                {"T2 + T3 first", ByComponent(shape, [&](Parts p) {
                     return (p.centre + t1(p)) + (t2(p) + t3(p));
                 })}});

    EXPECT_TRUE(SameBits(shape.PointAt(1.0, 1.0), exact));
}

// A negative semi-axis (possible after Scale) reverses its term.
TEST(EllipsoidPointAt, NegativeSemiAxisReversesItsTerm) {
    Ellipsoid shape;
    shape.Scale(-1.0, 1.0, 1.0);
    EXPECT_TRUE(Near(shape.PointAt(0.0, 0.0), Vec3(-30.0, 0.0, 0.0), 0.0));
}

}  // namespace
}  // namespace morvane
