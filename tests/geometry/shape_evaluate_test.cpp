// Evaluate of the four kinds: the implicit tests, their truncation toward
// zero, and defined results where a plain conversion would be undefined.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "geometry/shape.h"
#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

struct EvaluateCase {
    const char* name;
    Kind kind;
    Vec3 point;
    std::int32_t expected;
    Vec3 translate{0.0, 0.0, 0.0};
    Vec3 rotate{0.0, 0.0, 0.0};
    Vec3 semiAxes{30.0, 30.0, 30.0};
};

// Prepares one shape of each kind alike and evaluates the row's kind through
// the base class.
std::int32_t EvaluateOf(const EvaluateCase& c) {
    EveryKind kinds;
    Shape& shape = kinds.Of(c.kind);
    shape.Rotate(c.rotate.x, c.rotate.y, c.rotate.z);
    shape.SetSemiAxes(c.semiAxes.x, c.semiAxes.y, c.semiAxes.z);
    shape.Translate(c.translate);
    return shape.Evaluate(c.point.x, c.point.y, c.point.z);
}

class ShapeEvaluate : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(ShapeEvaluate, Table) {
    EXPECT_EQ(EvaluateOf(GetParam()), GetParam().expected);
}

using K = Kind;

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeEvaluate,
    ::testing::Values(
        // Ellipsoid: F = q1^2 + (q2^2 + q3^2) - 1, truncated.
        EvaluateCase{
            .name = "EllipsoidCentre", .kind = K::kEllipsoid, .point = {0, 0, 0}, .expected = -1},
        EvaluateCase{
            .name = "EllipsoidSurface", .kind = K::kEllipsoid, .point = {30, 0, 0}, .expected = 0},
        // F = -0.75 truncates toward zero to 0 (rounding down would give -1).
        EvaluateCase{.name = "EllipsoidInteriorTruncatesTowardZero",
                     .kind = K::kEllipsoid,
                     .point = {-15, 0, 0},
                     .expected = 0},
        EvaluateCase{.name = "EllipsoidShellBelowOne",
                     .kind = K::kEllipsoid,
                     .point = {42.4, 0, 0},
                     .expected = 0},
        EvaluateCase{.name = "EllipsoidShellAtOne",
                     .kind = K::kEllipsoid,
                     .point = {42.5, 0, 0},
                     .expected = 1},
        EvaluateCase{
            .name = "EllipsoidFar", .kind = K::kEllipsoid, .point = {60, 0, 0}, .expected = 3},
        // Relative to the centre: untranslated, (70, 0, 0) would give 4.
        EvaluateCase{.name = "EllipsoidAfterTranslate",
                     .kind = K::kEllipsoid,
                     .point = {70, 0, 0},
                     .expected = 3,
                     .translate = {10, 0, 0}},
        // Along the shape's axes: turned 90 degrees about z, the long axis
        // points along world y; unturned, this point would give 3.
        EvaluateCase{.name = "EllipsoidAlongTurnedAxes",
                     .kind = K::kEllipsoid,
                     .point = {0, 45, 0},
                     .expected = 0,
                     .rotate = {90, 0, 0},
                     .semiAxes = {45, 22, 20}},

        // Cylinder: e from the cross-section, h from the height.
        EvaluateCase{
            .name = "CylinderCentre", .kind = K::kCylinder, .point = {0, 0, 0}, .expected = -1},
        EvaluateCase{.name = "CylinderSideAtMidHeight",
                     .kind = K::kCylinder,
                     .point = {30, 0, 0},
                     .expected = -1},
        EvaluateCase{.name = "CylinderEndOnAxis",
                     .kind = K::kCylinder,
                     .point = {0, 0, 30.5},
                     .expected = -1},
        // trunc(-30.5) = -30 lies on the end; rounding down (-31) would be outside.
        EvaluateCase{.name = "CylinderLowerEndTruncatesTowardZero",
                     .kind = K::kCylinder,
                     .point = {0, 0, -30.5},
                     .expected = -1},
        EvaluateCase{.name = "CylinderEndOffAxis",
                     .kind = K::kCylinder,
                     .point = {10, 0, 30.5},
                     .expected = 0},
        EvaluateCase{.name = "CylinderLowerEndOffAxis",
                     .kind = K::kCylinder,
                     .point = {10, 0, -30.5},
                     .expected = 0},
        EvaluateCase{.name = "CylinderOutsideSide",
                     .kind = K::kCylinder,
                     .point = {43, 0, 0},
                     .expected = 1},
        EvaluateCase{
            .name = "CylinderBeyondEnd", .kind = K::kCylinder, .point = {0, 0, 31}, .expected = 1},

        // Box: |trunc(d . axis_i)| - semiAxis_i per axis.
        EvaluateCase{.name = "BoxCentre", .kind = K::kBox, .point = {0, 0, 0}, .expected = -1},
        EvaluateCase{
            .name = "BoxFaceFraction", .kind = K::kBox, .point = {30.9, 0, 0}, .expected = -1},
        EvaluateCase{.name = "BoxEdge", .kind = K::kBox, .point = {30, 30, 0}, .expected = -1},
        EvaluateCase{.name = "BoxCorner", .kind = K::kBox, .point = {30, 30, 30}, .expected = 0},
        // trunc(-30.9) = -30 is on the face; rounding down (-31) would be outside.
        EvaluateCase{.name = "BoxNegativeCornerTruncatesTowardZero",
                     .kind = K::kBox,
                     .point = {-30.9, -30, -30},
                     .expected = 0},
        EvaluateCase{.name = "BoxOutside", .kind = K::kBox, .point = {31, 0, 0}, .expected = 1},
        EvaluateCase{
            .name = "BoxFarAbove", .kind = K::kBox, .point = {30, 30, 1000}, .expected = 1},
        EvaluateCase{.name = "BoxTranslatedOutsidePositive",
                     .kind = K::kBox,
                     .point = {41, 0, 0},
                     .expected = 1,
                     .translate = {10, 0, 0}},
        EvaluateCase{.name = "BoxTranslatedOutsideNegative",
                     .kind = K::kBox,
                     .point = {-21, 0, 0},
                     .expected = 1,
                     .translate = {10, 0, 0}},
        EvaluateCase{.name = "BoxTranslatedInside",
                     .kind = K::kBox,
                     .point = {-19, 0, 0},
                     .expected = -1,
                     .translate = {10, 0, 0}},
        EvaluateCase{.name = "BoxTranslatedCorner",
                     .kind = K::kBox,
                     .point = {40.5, 30, -30},
                     .expected = 0,
                     .translate = {10, 0, 0}},

        // The cone has no implicit test of its own.
        EvaluateCase{.name = "ConeAlwaysOne", .kind = K::kCone, .point = {0, 0, 0}, .expected = 1}),
    CaseName());

// A zero semi-axis makes a quotient infinite (or NaN at the centre) and far
// points leave the 32-bit range; each conversion then saturates, NaN giving
// 0, so the result is defined (and the sanitizer build finds nothing).
TEST(ShapeEvaluate, ZeroSemiAxisAndHugeValuesGiveDefinedResults) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kHuge = 1e300;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    Ellipsoid flat;
    flat.SetSemiAxes(0.0, 30.0, 30.0);
    EXPECT_EQ(flat.Evaluate(1.0, 0.0, 0.0), kMax);   // q1 = +inf
    EXPECT_EQ(flat.Evaluate(-1.0, 0.0, 0.0), kMax);  // q1 = -inf, squared +inf
    EXPECT_EQ(flat.Evaluate(0.0, 0.0, 0.0), 0);      // q1 = 0 / 0 = NaN
    EXPECT_EQ(flat.Evaluate(0.0, kHuge, 0.0), 0);    // q2^2 = +inf, q1 = NaN

    const Ellipsoid ball;
    EXPECT_EQ(ball.Evaluate(kHuge, 0.0, 0.0), kMax);
    EXPECT_EQ(ball.Evaluate(kNaN, 0.0, 0.0), 0);

    Box box;
    EXPECT_EQ(box.Evaluate(kHuge, 0.0, 0.0), 1);
    // Saturates to -2147483648, whose magnitude does not fit in 32 bits.
    EXPECT_EQ(box.Evaluate(-kHuge, 0.0, 0.0), 1);
    EXPECT_EQ(box.Evaluate(kNaN, 0.0, 0.0), -1);  // treated as 0 along axis1
    box.SetSemiAxes(0.0, 0.0, 0.0);
    EXPECT_EQ(box.Evaluate(0.0, 0.0, 0.0), 0);

    Cylinder cylinder;
    EXPECT_EQ(cylinder.Evaluate(0.0, 0.0, -kHuge), 1);
    cylinder.SetSemiAxes(0.0, 30.0, 30.0);
    EXPECT_EQ(cylinder.Evaluate(0.0, 0.0, 0.0), -1);  // e from NaN is 0, h = -30
    EXPECT_EQ(cylinder.Evaluate(1.0, 0.0, 0.0), 1);   // e saturates
}

}  // namespace
}  // namespace morvane
