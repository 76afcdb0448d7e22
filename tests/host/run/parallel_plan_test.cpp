// How a render is split over cores: segments that adjoin and cover every
// frame, one a job but none shorter than the shortest worth its start, and
// the songs of a batch with their share of the jobs.
#include "host/run/parallel_plan.h"

#include <gtest/gtest.h>

namespace morvane::host {
namespace {

struct PlanCase {
    std::string name;
    std::optional<std::int64_t> frames;
    FrameRate fps;
    int jobs;
    int cores;
    int requested;
    std::size_t segments;
    std::optional<int> threads;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class PlanSegmentsCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanSegmentsCases, AdjoiningSegmentsThatCoverEveryFrame) {
    const PlanCase& c = GetParam();
    const SegmentPlan plan = PlanSegments(c.frames, c.fps, c.jobs, c.cores, c.requested);
    ASSERT_EQ(plan.segments.size(), c.segments);
    EXPECT_EQ(plan.encoderThreads, c.threads);
    EXPECT_EQ(plan.segments.front().first, 0);
    EXPECT_FALSE(plan.segments.back().end) << "the last segment runs to the end of the audio";
    for (std::size_t i = 0; i + 1 < plan.segments.size(); ++i) {
        ASSERT_TRUE(plan.segments[i].end);
        EXPECT_EQ(*plan.segments[i].end, plan.segments[i + 1].first);
        EXPECT_GT(*plan.segments[i].end, plan.segments[i].first);
    }
    if (c.frames && c.segments > 1) {
        // Equal shares, within a frame.
        const std::int64_t share = *c.frames / static_cast<std::int64_t>(c.segments);
        for (std::size_t i = 0; i + 1 < plan.segments.size(); ++i) {
            const std::int64_t length = *plan.segments[i].end - plan.segments[i].first;
            EXPECT_LE(std::abs(length - share), 1) << i;
        }
        EXPECT_LE(std::abs(*c.frames - plan.segments.back().first - share), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renders, PlanSegmentsCases,
    ::testing::Values(
        // Ten minutes at 60 fps on 15 cores: one segment a core, one thread each.
        PlanCase{"TenMinutesOnFifteenCores", 36000, 60, 15, 15, 0, 15, 1},
        // Two cores: two segments.
        PlanCase{"TenMinutesOnTwoCores", 36000, 60, 2, 2, 0, 2, 1},
        // 25 s: two segments of at least 10 s, each encoder with half the cores.
        PlanCase{"ShortClipFewSegments", 1500, 60, 8, 8, 0, 2, 4},
        // Under twice the shortest segment: in one piece, the encoder's own threads.
        PlanCase{"ClipInOnePiece", 1199, 60, 15, 15, 0, 1, std::nullopt},
        // One job of many cores: the encoder is held to it.
        PlanCase{"OneJobHoldsTheEncoder", 36000, 60, 1, 15, 0, 1, 1},
        // 30000/1001: 10 s are 300 frames (299.7 rounded up).
        PlanCase{"FractionalRate", 600, FrameRate(30000, 1001), 15, 15, 0, 2, 7},
        PlanCase{"FractionalRateJustShort", 599, FrameRate(30000, 1001), 15, 15, 0, 1,
                 std::nullopt},
        // Asked for by count, however short; never more than the frames.
        PlanCase{"RequestedCount", 90, 30, 2, 15, 3, 3, 1},
        PlanCase{"RequestedMoreThanFrames", 2, 30, 4, 4, 5, 2, 2},
        // A length nothing states: in one piece.
        PlanCase{"UnknownLength", std::nullopt, 60, 15, 15, 4, 1, std::nullopt}));

TEST(PlanSongs, AsManyAtOnceAsJobsEachWithItsShare) {
    EXPECT_EQ(PlanSongs(100, 15).atOnce, 15);
    EXPECT_EQ(PlanSongs(100, 15).jobsEach, 1);
    EXPECT_EQ(PlanSongs(2, 15).atOnce, 2);
    EXPECT_EQ(PlanSongs(2, 15).jobsEach, 7);
    EXPECT_EQ(PlanSongs(3, 1).atOnce, 1);
    EXPECT_EQ(PlanSongs(3, 1).jobsEach, 1);
}

TEST(UsableCores, AtLeastOneAndNoMoreThanTheMachineHas) {
    EXPECT_GE(UsableCores(), 1);
    EXPECT_LE(UsableCores(), static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)));
}

}  // namespace
}  // namespace morvane::host
