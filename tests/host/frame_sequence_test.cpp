/*
 * Checks that FrameIndexAt turns seconds and a frame rate into a frame index, and throws for times
 * that have none.
 */
#include "host/frame/frame_sequence.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace morvane::host {
namespace {

TEST(FrameIndexAt, TimeTypedInDecimalLandsOnTheFrameItNames) {
    // The double nearest 0.3 lies just below it, yet the result must be 3, not 2.
    EXPECT_EQ(FrameIndexAt(0.3, 10), 3);
    EXPECT_EQ(FrameIndexAt(0.0, 60), 0);
    EXPECT_EQ(FrameIndexAt(42.5, 60), 2550);
    EXPECT_EQ(FrameIndexAt(14400.0, 240), 3456000);
}

class FrameIndexAtRefuses : public ::testing::TestWithParam<double> {};

// Each of these, converted to an integer, is undefined behaviour.
TEST_P(FrameIndexAtRefuses, TimesWithoutAFrame) {
    EXPECT_THROW(FrameIndexAt(GetParam(), 60), std::invalid_argument);
}

// 1e18 fits a signed 64-bit integer, but 1e18 * 60 does not.
INSTANTIATE_TEST_SUITE_P(Times, FrameIndexAtRefuses,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(), -1.0, 1e18,
                                           1e300));

}  // namespace
}  // namespace morvane::host
