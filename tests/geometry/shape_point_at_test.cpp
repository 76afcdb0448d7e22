// PointAt of the four kinds: the surface points of a fresh shape, and the
// exact order of the products and sums on a turned, scaled, moved shape.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "geometry/shape.h"
#include "numeric/portable_math.h"
#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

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
    const Vec3 point = EveryKind().Of(c.kind).PointAt(c.u, c.v);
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

// Exact order: every term scales its axis by its factors one after another,
// and the three terms and the centre are summed in a fixed order. Each row
// writes a kind's formula as data: the factors of each term, left to right,
// and whether the sum starts or ends with the centre. From it the test
// computes the exact point and every slip a hand could make (one term's
// factors multiplied together first, its last two factors multiplied first
// or swapped, the centre at the other end, two terms summed first); the
// shape below (turned to (131, 245, 251) degrees, semi-axes (38, 37, 15),
// centre (48, -10, 15.5)) and each row's (u, v) are chosen so that every
// slip changes at least one component. The kind must give the exact point.
struct Formula {
    std::array<std::vector<double>, 3> factors;
    bool centreFirst;
};

struct OrderCase {
    const char* name;
    Kind kind;
    double u;
    double v;
    Formula (*formula)(const Shape& shape, double u, double v);
    // False where the factors are exact (the box's signs): then no
    // regrouping of them can show.
    bool factorSlipsShow;
};

Formula EllipsoidFormula(const Shape& s, double u, double v) {
    const double longitude = u * 3.14159265359;
    const double latitude = v * 1.570796326795;
    const double cL = Cosine(longitude);
    const double sL = Sine(longitude);
    const double cB = Cosine(latitude);
    const double sB = Sine(latitude);
    return {{{{cL, cB, s.semiAxis1}, {sL, cB, s.semiAxis2}, {sB, s.semiAxis3}}}, false};
}

Formula CylinderFormula(const Shape& s, double u, double v) {
    const double a = u * 3.14159;
    return {{{{Cosine(a), s.semiAxis1}, {Sine(a), s.semiAxis2}, {v, s.semiAxis3}}}, false};
}

Formula ConeFormula(const Shape& s, double u, double v) {
    const double a = u * 3.14159;
    const double w = std::fabs(v);
    return {{{{Cosine(a), s.semiAxis1, w}, {Sine(a), s.semiAxis2, w}, {w, s.semiAxis3}}}, true};
}

// The box's corner for u = 1, v = 1: signs (-1, -1, 1).
Formula BoxFormula(const Shape& s, double /*u*/, double /*v*/) {
    return {{{{-1.0, s.semiAxis1}, {-1.0, s.semiAxis2}, {1.0, s.semiAxis3}}}, true};
}

// axis * f[0] * f[1] * ..., left to right.
double Scaled(double axis, const std::vector<double>& factors) {
    double term = axis;
    for (const double f : factors) {
        term = term * f;
    }
    return term;
}

double Product(const std::vector<double>& factors) {
    double product = 1.0;
    for (const double f : factors) {
        product = product * f;
    }
    return product;
}

// One way of summing the three terms and the centre.
enum class Sum { kExact, kCentreAtTheOtherEnd, kFirstTwoTermsFirst, kLastTwoFirst };

double Summed(const std::array<double, 3>& t, double centre, bool centreFirst, Sum sum) {
    const bool first = sum == Sum::kCentreAtTheOtherEnd ? !centreFirst : centreFirst;
    switch (sum) {
        case Sum::kExact:
        case Sum::kCentreAtTheOtherEnd:
            return first ? ((centre + t[0]) + t[1]) + t[2] : ((t[0] + t[1]) + t[2]) + centre;
        case Sum::kFirstTwoTermsFirst:
            // With the centre first: c + (T1 + T2); with it last: T1 + (T2 + T3).
            return first ? (centre + (t[0] + t[1])) + t[2] : (t[0] + (t[1] + t[2])) + centre;
        case Sum::kLastTwoFirst:
            return first ? (centre + t[0]) + (t[1] + t[2]) : (t[0] + t[1]) + (t[2] + centre);
    }
    return 0.0;
}

struct Slip {
    int term;  // 1 to 3 for a slip in one term, 0 for one in the sum
    const char* what;
    Vec3 point;
};

// The point by the formula with term `slipped` computed as `term` and the
// sum done as `sum`.
template <typename TermRule>
Vec3 PointBy(const Shape& shape, const Formula& formula, int slipped, TermRule term, Sum sum) {
    const auto component = [&](auto pick) {
        const Vec3* axes[] = {&shape.axis1, &shape.axis2, &shape.axis3};
        std::array<double, 3> t{};
        for (int i = 0; i < 3; ++i) {
            const double axis = pick(*axes[i]);
            const auto& f = formula.factors[static_cast<std::size_t>(i)];
            t[static_cast<std::size_t>(i)] = i == slipped ? term(axis, f) : Scaled(axis, f);
        }
        return Summed(t, pick(shape.centre), formula.centreFirst, sum);
    };
    return Vec3(component([](const Vec3& v) { return v.x; }),
                component([](const Vec3& v) { return v.y; }),
                component([](const Vec3& v) { return v.z; }));
}

double ExactTerm(double axis, const std::vector<double>& f) {
    return Scaled(axis, f);
}
double FactorsFirst(double axis, const std::vector<double>& f) {
    return axis * Product(f);
}
double LastTwoSwapped(double axis, const std::vector<double>& f) {
    std::vector<double> swapped = f;
    std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
    return Scaled(axis, swapped);
}
double LastTwoFirst(double axis, const std::vector<double>& f) {
    return Scaled(axis, {f[0], f[1] * f[2]});
}

std::vector<Slip> Slips(const Shape& shape, const Formula& formula, bool factorSlipsShow) {
    std::vector<Slip> slips;
    for (int i = 0; factorSlipsShow && i < 3; ++i) {
        slips.push_back(
            {i + 1, "factors first", PointBy(shape, formula, i, FactorsFirst, Sum::kExact)});
        slips.push_back({i + 1, "last two factors swapped",
                         PointBy(shape, formula, i, LastTwoSwapped, Sum::kExact)});
        if (formula.factors[static_cast<std::size_t>(i)].size() >= 3) {
            slips.push_back({i + 1, "last two factors first",
                             PointBy(shape, formula, i, LastTwoFirst, Sum::kExact)});
        }
    }
    slips.push_back({0, "centre at the other end",
                     PointBy(shape, formula, -1, ExactTerm, Sum::kCentreAtTheOtherEnd)});
    slips.push_back({0, "first two terms first",
                     PointBy(shape, formula, -1, ExactTerm, Sum::kFirstTwoTermsFirst)});
    slips.push_back(
        {0, "last two first", PointBy(shape, formula, -1, ExactTerm, Sum::kLastTwoFirst)});
    return slips;
}

class ShapePointAtOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ShapePointAtOrder, MultipliesLeftToRightAndSumsInOrder) {
    const OrderCase& c = GetParam();
    EveryKind kinds;
    Shape& shape = kinds.Of(c.kind);
    shape.Rotate(131.0, 245.0, 251.0);
    shape.SetSemiAxes(38.0, 37.0, 15.0);
    shape.Translate(Vec3(48.0, -10.0, 15.5));

    const Formula formula = c.formula(shape, c.u, c.v);
    const Vec3 exact = PointBy(
        shape, formula, -1,
        [](double axis, const std::vector<double>& f) { return Scaled(axis, f); }, Sum::kExact);
    for (const Slip& slip : Slips(shape, formula, c.factorSlipsShow)) {
        EXPECT_FALSE(SameBits(slip.point, exact)) << (slip.term == 0 ? "sum" : "term ") << slip.term
                                                  << ": " << slip.what << " gives the same bits";
    }
    EXPECT_TRUE(SameBits(shape.PointAt(c.u, c.v), exact));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapePointAtOrder,
    ::testing::Values(OrderCase{"Ellipsoid", Kind::kEllipsoid, -0.95, 0.39, EllipsoidFormula, true},
                      OrderCase{"Cylinder", Kind::kCylinder, -0.94, -0.98, CylinderFormula, true},
                      OrderCase{"Cone", Kind::kCone, -0.91, -0.97, ConeFormula, true},
                      // v and -v give the cone the same point.
                      OrderCase{"ConeNegatedV", Kind::kCone, -0.91, 0.97, ConeFormula, true},
                      OrderCase{"Box", Kind::kBox, 1.0, 1.0, BoxFormula, false}),
    CaseName());

// A negative semi-axis (possible after Scale) reverses its term.
TEST(EllipsoidPointAt, NegativeSemiAxisReversesItsTerm) {
    Ellipsoid shape;
    shape.Scale(-1.0, 1.0, 1.0);
    EXPECT_TRUE(Near(shape.PointAt(0.0, 0.0), Vec3(-30.0, 0.0, 0.0), 0.0));
}

}  // namespace
}  // namespace morvane
