#include "host/player/heard_position.h"

#include <gtest/gtest.h>

namespace morvane::host {
namespace {

struct HeardCase {
    const char* name;
    std::int64_t handed, queued, latency, origin;
    std::int64_t expected;
};

class HeardPositionTable : public ::testing::TestWithParam<HeardCase> {};

TEST_P(HeardPositionTable, IsHandedLessQueuedLessLatencyWithinOriginAndHanded) {
    const HeardCase& c = GetParam();
    EXPECT_EQ(HeardPosition(c.handed, c.queued, c.latency, c.origin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HeardPosition, HeardPositionTable,
    ::testing::Values(HeardCase{"Playing", 100000, 8192, 0, 0, 91808},
                      HeardCase{"PlayingWithLatency", 100000, 8192, 4410, 0, 87398},
                      // Just started: everything handed over is still queued.
                      HeardCase{"NothingPlayedYet", 8192, 8704, 0, 0, 0},
                      // Just after a seek to 220500 the picture shows the seek target,
                      // not audio from before it.
                      HeardCase{"AfterSeek", 228692, 8704, 441, 220500, 220500},
                      // A negative latency moves the picture ahead, but never past what
                      // the device was given.
                      HeardCase{"NegativeLatency", 100000, 8192, -4410, 0, 96218},
                      HeardCase{"NegativeLatencyCapped", 100000, 100, -4410, 0, 100000},
                      HeardCase{"Drained", 352800, 0, 0, 0, 352800}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MillisecondsToSamples, TruncatesTowardZero) {
    EXPECT_EQ(MillisecondsToSamples(100, 44100), 4410);
    EXPECT_EQ(MillisecondsToSamples(1, 44100), 44);
    EXPECT_EQ(MillisecondsToSamples(-1, 44100), -44);
    EXPECT_EQ(MillisecondsToSamples(2000, 48000), 96000);
}

}  // namespace
}  // namespace morvane::host
