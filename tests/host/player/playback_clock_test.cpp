#include "host/player/playback_clock.h"

#include <gtest/gtest.h>

#include "analysis/frame_analysis.h"

namespace morvane::host {
namespace {

// The stepped clock's frames must stand where a rendered video's frames
// stand, also at rates whose frame period is not a whole number of samples.
class SteppedClockRates : public ::testing::TestWithParam<int> {};

TEST_P(SteppedClockRates, FrameKIsAtTheVideosFramePosition) {
    const int fps = GetParam();
    SteppedClock clock(fps, 44100);
    for (std::int64_t k = 0; k < 500; ++k) {
        ASSERT_EQ(clock.Position(), FramePosition(k, fps, 44100)) << "frame " << k;
        clock.FramePresented();
    }
}

INSTANTIATE_TEST_SUITE_P(SteppedClock, SteppedClockRates, ::testing::Values(20, 24, 60, 144));

TEST(SteppedClock, StandsStillWhilePaused) {
    SteppedClock clock(60, 44100);
    clock.FramePresented();
    clock.FramePresented();
    const std::int64_t before = clock.Position();
    clock.SetPaused(true);
    clock.FramePresented();
    clock.FramePresented();
    EXPECT_EQ(clock.Position(), before);
    clock.SetPaused(false);
    clock.FramePresented();
    EXPECT_EQ(clock.Position(), FramePosition(3, 60, 44100));
}

TEST(SteppedClock, SeekRestartsTheFrameStepsAtTheTarget) {
    SteppedClock clock(60, 44100);
    for (int i = 0; i < 7; ++i) {
        clock.FramePresented();
    }
    clock.SeekTo(100000);
    EXPECT_EQ(clock.Position(), 100000);
    clock.FramePresented();
    EXPECT_EQ(clock.Position(), 100000 + FramePosition(1, 60, 44100));
}

TEST(OwnClock, SeekAndPauseHoldThePosition) {
    OwnClock clock(44100);
    clock.SetPaused(true);
    clock.SeekTo(12345);
    // Paused: no time passes on this clock, however long the test takes.
    EXPECT_EQ(clock.Position(), 12345);
    EXPECT_EQ(clock.Position(), 12345);
    clock.SetPaused(false);
    EXPECT_GE(clock.Position(), 12345);
}

}  // namespace
}  // namespace morvane::host
