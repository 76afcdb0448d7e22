/*
 * Checks a double to 32-bit integer conversion against a table of input and expected pairs, each
 * run as its own parameterized test. A plain cast is undefined for NaN or a truncated value
 * outside the integer's range, so those rows pin down results the language leaves open.
 */
#include "numeric/truncate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace morvane {
namespace {

struct TruncateCase {
    double value;
    std::int32_t expected;
};

class TruncateToInt32Test : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateToInt32Test, TruncatesTowardZeroAndSaturates) {
    // The input is streamed because a failed comparison prints only the two integers.
    EXPECT_EQ(TruncateToInt32(GetParam().value), GetParam().expected) << GetParam().value;
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Both limits are approached from each side: -2147483648.9 still truncates to kMin, while
// -2147483649.0 is out of range and must saturate. NaN gives 0 whatever its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, TruncateToInt32Test,
    ::testing::Values(TruncateCase{2.9, 2}, TruncateCase{-2.9, -2}, TruncateCase{-0.5, 0},
                      TruncateCase{0.5, 0}, TruncateCase{-0.0, 0}, TruncateCase{-1.0, -1},
                      TruncateCase{2147483647.0, kMax}, TruncateCase{2147483647.9, kMax},
                      TruncateCase{2147483648.0, kMax}, TruncateCase{1e300, kMax},
                      TruncateCase{-2147483648.0, kMin}, TruncateCase{-2147483648.9, kMin},
                      TruncateCase{-2147483649.0, kMin}, TruncateCase{-1e300, kMin},
                      TruncateCase{std::numeric_limits<double>::infinity(), kMax},
                      TruncateCase{-std::numeric_limits<double>::infinity(), kMin},
                      TruncateCase{std::numeric_limits<double>::quiet_NaN(), 0},
                      TruncateCase{-std::numeric_limits<double>::quiet_NaN(), 0},
                      TruncateCase{std::numeric_limits<double>::denorm_min(), 0}));

}  // namespace
}  // namespace morvane
