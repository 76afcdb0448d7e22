#include "host/frame/frame_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace morvane::host {
namespace {

TEST(FrameTiming, TimeTypedInDecimalLandsOnTheFrameItNames) {
    EXPECT_EQ(FrameTiming(10, 60, 44100).FrameIndexAt(0.3), 3);
    EXPECT_EQ(FrameTiming(60, 60, 44100).FrameIndexAt(0.0), 0);
    EXPECT_EQ(FrameTiming(60, 60, 44100).FrameIndexAt(42.5), 2550);
    EXPECT_EQ(FrameTiming(240, 60, 44100).FrameIndexAt(14400.0), 3456000);
    // 30000/1001 frames a second: frame 30 is on screen from 1.001 s on.
    EXPECT_EQ(FrameTiming(FrameRate(30000, 1001), 60, 44100).FrameIndexAt(1.001), 30);
    EXPECT_EQ(FrameTiming(FrameRate(30000, 1001), 60, 44100).FrameIndexAt(1.0), 29);
}

class FrameIndexAtRefuses : public ::testing::TestWithParam<double> {};

// Each of these, converted to an integer, is undefined behaviour.
TEST_P(FrameIndexAtRefuses, TimesWithoutAFrame) {
    EXPECT_THROW(FrameTiming(60, 60, 44100).FrameIndexAt(GetParam()), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Times, FrameIndexAtRefuses,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(), -1.0, 1e18,
                                           1e300));

struct RatePair {
    FrameRate frames;
    FrameRate calls;
};

void PrintTo(const RatePair& rates, std::ostream* out) {
    *out << FrameRateText(rates.frames) << " frames, " << FrameRateText(rates.calls) << " calls";
}

class FrameTimingRates : public ::testing::TestWithParam<RatePair> {
  protected:
    FrameTiming timing() const { return FrameTiming(GetParam().frames, GetParam().calls, 44100); }
};

// The call on screen at a position is the last one at or before it.
TEST_P(FrameTimingRates, CallAtIsTheLastCallAtOrBeforeThePosition) {
    const FrameTiming t = timing();
    for (std::int64_t position = 0; position < 3 * 44100; position += 7) {
        const std::int64_t call = t.CallAt(position);
        ASSERT_LE(t.CallPosition(call), position) << "position " << position;
        ASSERT_GT(t.CallPosition(call + 1), position) << "position " << position;
    }
    // Far into a long song, where the estimate has the most to round.
    const std::int64_t late = 4 * 3600 * std::int64_t{44100} - 1;
    EXPECT_LE(t.CallPosition(t.CallAt(late)), late);
    EXPECT_GT(t.CallPosition(t.CallAt(late) + 1), late);
}

// A run has the frames whose time comes before the end of the audio.
TEST_P(FrameTimingRates, FrameCountIsTheFramesWithinTheAudio) {
    const FrameTiming t = timing();
    for (const std::int64_t samples : {1, 734, 735, 736, 1470, 44100, 44101, 100003}) {
        const std::int64_t count = t.FrameCount(samples);
        EXPECT_LE(t.SamplesForFrame(count - 1), samples) << samples << " samples";
        EXPECT_GT(t.SamplesForFrame(count), samples) << samples << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameTimingRates,
    ::testing::Values(RatePair{60, 60}, RatePair{30, 60}, RatePair{144, 60},
                      RatePair{FrameRate(30000, 1001), 60}, RatePair{25, FrameRate(7, 3)},
                      RatePair{FrameRate(24000, 1001), FrameRate(60000, 1001)}));

TEST(FrameTiming, FramesShowTheCallsOfTheirMoment) {
    // At the call rate every frame has a call of its own.
    const FrameTiming same(60, 60, 44100);
    for (std::int64_t n = 0; n < 200; ++n) {
        ASSERT_EQ(same.CallOfFrame(n), n);
    }
    // At half the rate every second call is shown; at twice it every call
    // is shown twice.
    const FrameTiming half(30, 60, 44100);
    const FrameTiming twice(120, 60, 44100);
    for (std::int64_t n = 0; n < 200; ++n) {
        ASSERT_EQ(half.CallOfFrame(n), 2 * n);
        ASSERT_EQ(twice.CallOfFrame(n), n / 2);
    }
    // 29.97 frames a second: frame 1 is at 1471.47 samples, after call 2
    // (1470) and before call 3 (2205).
    const FrameTiming ntsc(FrameRate(30000, 1001), 60, 44100);
    EXPECT_EQ(ntsc.CallOfFrame(1), 2);
    EXPECT_EQ(ntsc.CallOfFrame(500), 1001);
}

}  // namespace
}  // namespace morvane::host
