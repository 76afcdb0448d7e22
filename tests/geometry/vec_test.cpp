#include "geometry/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "tests/geometry/geometry_expect.h"

namespace morvane {
namespace {

// The in-place operators of Vec3 hand back a copy, those of Vec2 the vector
// itself; callers that chain them rely on the difference.
static_assert(std::is_same_v<decltype(std::declval<Vec3&>() += Vec3{}), Vec3>);
static_assert(std::is_same_v<decltype(std::declval<Vec3&>() -= Vec3{}), Vec3>);
static_assert(std::is_same_v<decltype(std::declval<Vec3&>() *= 1.0), Vec3>);
static_assert(std::is_same_v<decltype(std::declval<Vec3&>() /= 1.0), Vec3>);
static_assert(std::is_same_v<decltype(std::declval<Vec3&>().CrossAssign(Vec3{})), Vec3>);
static_assert(std::is_same_v<decltype(std::declval<Vec2&>() += Vec2{}), Vec2&>);
static_assert(std::is_same_v<decltype(std::declval<Vec2&>() /= 1.0), Vec2&>);
// Plain values of exactly their components.
static_assert(std::is_trivially_copyable_v<Vec3> && sizeof(Vec3) == 3 * sizeof(double));
static_assert(std::is_trivially_copyable_v<Vec2> && sizeof(Vec2) == 2 * sizeof(double));

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Vec3 kA(2.0, 3.0, 5.0);
const Vec3 kB(7.0, 11.0, 13.0);

// Each row: an operation that yields a new vector, the same operation done
// in place on a copy of the left operand, and the expected value.
struct Vec3OpCase {
    const char* name;
    Vec3 left;
    Vec3 (*yieldNew)(const Vec3& left);
    Vec3 (*inPlace)(Vec3& left);
    Vec3 expected;
};

class Vec3Op : public ::testing::TestWithParam<Vec3OpCase> {};

TEST_P(Vec3Op, NewAndInPlaceFormsGiveTheSameBits) {
    const Vec3OpCase& c = GetParam();
    EXPECT_TRUE(SameBits(c.yieldNew(c.left), c.expected));

    Vec3 target = c.left;
    const Vec3 returned = c.inPlace(target);
    EXPECT_TRUE(SameBits(target, c.expected));
    EXPECT_TRUE(SameBits(returned, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Vec3Op,
    ::testing::Values(Vec3OpCase{"Cross", kA, [](const Vec3& l) { return l.Cross(kB); },
                                 [](Vec3& l) { return l.CrossAssign(kB); }, Vec3(-16.0, 9.0, 1.0)},
                      // Right-handed: x cross y is +z.
                      Vec3OpCase{"CrossIsRightHanded", Vec3(1.0, 0.0, 0.0),
                                 [](const Vec3& l) { return l.Cross(Vec3(0.0, 1.0, 0.0)); },
                                 [](Vec3& l) { return l.CrossAssign(Vec3(0.0, 1.0, 0.0)); },
                                 Vec3(0.0, 0.0, 1.0)},
                      Vec3OpCase{"Plus", kA, [](const Vec3& l) { return l + kB; },
                                 [](Vec3& l) { return l += kB; }, Vec3(9.0, 14.0, 18.0)},
                      Vec3OpCase{"Minus", kA, [](const Vec3& l) { return l - kB; },
                                 [](Vec3& l) { return l -= kB; }, Vec3(-5.0, -8.0, -8.0)},
                      Vec3OpCase{"Times", kA, [](const Vec3& l) { return l * 4.0; },
                                 [](Vec3& l) { return l *= 4.0; }, Vec3(8.0, 12.0, 20.0)},
                      Vec3OpCase{"Divide", kA, [](const Vec3& l) { return l / 4.0; },
                                 [](Vec3& l) { return l /= 4.0; }, Vec3(0.5, 0.75, 1.25)},
                      // 3 / 5 rounds to 0.6, but 3 * (1 / 5) to 0.6000000000000001: the
                      // division must not become a multiplication by the reciprocal.
                      Vec3OpCase{"DivideIsThreeDivisions", Vec3(3.0, 3.0, 3.0),
                                 [](const Vec3& l) { return l / 5.0; },
                                 [](Vec3& l) { return l /= 5.0; }, Vec3(0.6, 0.6, 0.6)},
                      Vec3OpCase{"DivideByZeroFollowsIeee", Vec3(1.0, 0.0, -1.0),
                                 [](const Vec3& l) { return l / 0.0; },
                                 [](Vec3& l) { return l /= 0.0; }, Vec3(kInf, kNaN, -kInf)}),
    CaseName());

TEST(Vec3, DefaultIsZeroAndSetOverwritesAllThree) {
    Vec3 v;
    EXPECT_TRUE(SameBits(v, Vec3(0.0, 0.0, 0.0)));
    v.Set(-1.5, 2.5, kInf);
    EXPECT_TRUE(SameBits(v, Vec3(-1.5, 2.5, kInf)));
}

TEST(Vec3, DotOfTheExample) {
    EXPECT_EQ(kA.Dot(kB), 112.0);
}

// y and z are added first: 1 + (1e16 - 1e16) is 1, while the left-to-right
// sum (1 + 1e16) - 1e16 loses the 1 and gives 0.
TEST(Vec3, DotAddsYAndZFirst) {
    EXPECT_EQ(Vec3(1.0, 1e16, -1e16).Dot(Vec3(1.0, 1.0, 1.0)), 1.0);
    EXPECT_EQ(Vec3(1.0, 1.0, 1.0).Dot(Vec3(1.0, 1e16, -1e16)), 1.0);
}

TEST(Vec3, LengthOfTheExamples) {
    EXPECT_EQ(Vec3(2.0, 3.0, 6.0).Length(), 7.0);
    EXPECT_EQ(Vec3().Length(), 0.0);
}

// For (0.1, 0.1, 1.5) the three ways of summing the squares give three
// different square roots; only x^2 + (y^2 + z^2) is right.
TEST(Vec3, LengthAddsYAndZFirst) {
    const double x = 0.1;
    const double y = 0.1;
    const double z = 1.5;
    const double yzFirst = std::sqrt(x * x + (y * y + z * z));
    ASSERT_NE(yzFirst, std::sqrt((x * x + y * y) + z * z));
    ASSERT_NE(yzFirst, std::sqrt(z * z + (y * y + x * x)));
    EXPECT_TRUE(SameBits(Vec3(x, y, z).Length(), yzFirst));
}

TEST(Vec2, ArithmeticOfTheExamples) {
    const Vec2 a(2.0, 3.0);
    const Vec2 b(7.0, 11.0);
    const auto expectVec2 = [](const Vec2& actual, double x, double y) {
        EXPECT_EQ(actual.x, x);
        EXPECT_EQ(actual.y, y);
    };
    expectVec2(a - b, -5.0, -8.0);
    expectVec2(a + b, 9.0, 14.0);
    expectVec2(a * 4.0, 8.0, 12.0);
    expectVec2(a / 4.0, 0.5, 0.75);
    expectVec2(Vec2(3.0, 3.0) / 5.0, 0.6, 0.6);  // divisions, not 1/5 multiplied
    expectVec2(Vec2(), 0.0, 0.0);
    EXPECT_EQ(a.Dot(b), 47.0);
    EXPECT_EQ(Vec2(3.0, 4.0).Length(), 5.0);
    EXPECT_EQ(Vec2().Length(), 0.0);
}

TEST(Vec2, InPlaceOperationsChangeAndReturnTheVectorItself) {
    Vec2 v(2.0, 3.0);
    EXPECT_EQ(&(v += Vec2(7.0, 11.0)), &v);
    EXPECT_EQ(&(v -= Vec2(1.0, 1.0)), &v);
    EXPECT_EQ(&(v *= 2.0), &v);
    EXPECT_EQ(&(v /= 4.0), &v);
    EXPECT_EQ(v.x, 4.0);  // ((2 + 7) - 1) * 2 / 4
    EXPECT_EQ(v.y, 6.5);  // ((3 + 11) - 1) * 2 / 4
}

}  // namespace
}  // namespace morvane
