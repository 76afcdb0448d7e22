/*
 * Checks the state a new shape starts with and how its setters and in-place changes affect it,
 * together with compile-time facts about the shape family. The runtime tests go through Ellipsoid
 * and Box objects, whose fields are read directly after each call. The numbers are exact in
 * binary, so results are compared without a tolerance.
 */
#include "geometry/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

// Shapes own nothing and are never deleted through a base pointer, so the
// family has virtual Evaluate and PointAt but no virtual destructor.
static_assert(std::is_abstract_v<Shape>);
static_assert(!std::has_virtual_destructor_v<Shape>);
static_assert(!std::has_virtual_destructor_v<Ellipsoid>);
static_assert(std::is_base_of_v<Shape, Ellipsoid> && std::is_base_of_v<Shape, Cylinder> &&
              std::is_base_of_v<Shape, Box> && std::is_base_of_v<Shape, Cone>);
// The kinds add no fields.
static_assert(sizeof(Ellipsoid) == sizeof(Cylinder) && sizeof(Box) == sizeof(Cone) &&
              sizeof(Ellipsoid) == sizeof(Box));

TEST(Shape, StartsAtTheDefaults) {
    const Ellipsoid shape;
    EXPECT_TRUE(SameBits(shape.centre, Vec3(0.0, 0.0, 0.0)));
    EXPECT_EQ(shape.semiAxis1, 30.0);
    EXPECT_EQ(shape.semiAxis2, 30.0);
    EXPECT_EQ(shape.semiAxis3, 30.0);
    EXPECT_EQ(shape.angle1, 0.0);
    EXPECT_EQ(shape.angle2, 0.0);
    EXPECT_EQ(shape.angle3, 0.0);
    EXPECT_TRUE(SameBits(shape.axis1, Vec3(1.0, 0.0, 0.0)));
    EXPECT_TRUE(SameBits(shape.axis2, Vec3(0.0, 1.0, 0.0)));
    EXPECT_TRUE(SameBits(shape.axis3, Vec3(0.0, 0.0, 1.0)));
}

TEST(Shape, SetSemiAxesTakesAbsoluteValues) {
    Ellipsoid shape;
    shape.SetSemiAxes(-7.0, 8.0, -0.0);
    EXPECT_EQ(shape.semiAxis1, 7.0);
    EXPECT_EQ(shape.semiAxis2, 8.0);
    EXPECT_EQ(shape.semiAxis3, 0.0);
    // -0.0 == 0.0 holds, so the comparison above would pass for either zero; only the sign bit
    // shows that the absolute value was taken.
    EXPECT_FALSE(std::signbit(shape.semiAxis3));
}

TEST(Shape, ScaleKeepsTheSignsOfItsFactors) {
    Ellipsoid shape;
    shape.SetSemiAxes(45.0, 22.0, 20.0);
    shape.Scale(2.0, -0.5, 3.0);
    EXPECT_EQ(shape.semiAxis1, 90.0);
    // 22 * -0.5 stays -11 here, whereas SetSemiAxes would store 11.
    EXPECT_EQ(shape.semiAxis2, -11.0);
    EXPECT_EQ(shape.semiAxis3, 60.0);
}

TEST(Shape, TranslateMovesTheCentreOnly) {
    Box shape;
    shape.Translate(Vec3(1.0, 2.0, 3.0));
    shape.Translate(Vec3(10.0, -20.0, 0.5));
    // Translations add up: 1 + 10, 2 - 20 and 3 + 0.5.
    EXPECT_TRUE(SameBits(shape.centre, Vec3(11.0, -18.0, 3.5)));
    EXPECT_EQ(shape.semiAxis1, 30.0);
    EXPECT_TRUE(SameBits(shape.axis1, Vec3(1.0, 0.0, 0.0)));
}

}  // namespace
}  // namespace morvane
