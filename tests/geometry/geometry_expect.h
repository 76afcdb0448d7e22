// Helpers for the geometry tests: one shape of every kind, and comparisons of
// doubles and vectors: bit-for-bit
// (the geometry's results must not depend on how an expression is reassociated)
// and within a tolerance (for values only known approximately).
#ifndef MORVANE_TESTS_GEOMETRY_GEOMETRY_EXPECT_H
#define MORVANE_TESTS_GEOMETRY_GEOMETRY_EXPECT_H

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "geometry/shape.h"
#include "geometry/vec.h"

namespace morvane {

inline void PrintTo(const Vec3& v, std::ostream* os) {
    *os << std::setprecision(17) << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline void PrintTo(const Vec2& v, std::ostream* os) {
    *os << std::setprecision(17) << "(" << v.x << ", " << v.y << ")";
}

inline std::string Show(const Vec3& v) {
    std::ostringstream out;
    PrintTo(v, &out);
    return out.str();
}

// Identical bit patterns: distinguishes -0 from 0 and one rounding from the
// next. Any two NaNs count as the same, since their payloads carry no meaning.
inline bool SameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) {
        return true;
    }
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline ::testing::AssertionResult SameBits(const Vec3& actual, const Vec3& expected) {
    if (SameBits(actual.x, expected.x) && SameBits(actual.y, expected.y) &&
        SameBits(actual.z, expected.z)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << Show(actual) << " is not bit for bit " << Show(expected);
}

inline ::testing::AssertionResult Near(const Vec3& actual, const Vec3& expected, double tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << Show(actual) << " differs from " << Show(expected) << " by more than " << tolerance;
}

// The four kinds of shape, for tables whose rows name one.
enum class Kind { kEllipsoid, kCylinder, kBox, kCone };

// One fresh shape of each kind; Of(kind) is the one of that kind, seen
// through the base class as any caller of the family sees it.
class EveryKind {
  public:
    Shape& Of(Kind kind) {
        Shape* shapes[] = {&ellipsoid_, &cylinder_, &box_, &cone_};
        return *shapes[static_cast<int>(kind)];
    }

  private:
    Ellipsoid ellipsoid_;
    Cylinder cylinder_;
    Box box_;
    Cone cone_;
};

// Prints a table row by its name, so that test listings stay readable. It
// lives in the unnamed namespace where the test files declare their rows, so
// that argument-dependent lookup finds it.
namespace {
template <typename Row>
concept NamedRow = std::constructible_from<std::string, decltype(Row::name)>;

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}
}  // namespace

// Names the instances of a parameterised test after the `name` field of
// their rows.
struct CaseName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace morvane

#endif  // MORVANE_TESTS_GEOMETRY_GEOMETRY_EXPECT_H
