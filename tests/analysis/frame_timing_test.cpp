#include "analysis/frame_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace morvane {
namespace {

// The timing of rates known to be valid.
FrameTiming Timing(FrameRate frames, FrameRate calls) {
    return FrameTiming::Make(frames, calls, 44100).value();
}

TEST(FrameTiming, TimeTypedInDecimalLandsOnTheFrameItNames) {
    EXPECT_EQ(Timing(10, 60).FrameIndexAt(0.3), 3);
    EXPECT_EQ(Timing(60, 60).FrameIndexAt(0.0), 0);
    EXPECT_EQ(Timing(60, 60).FrameIndexAt(42.5), 2550);
    EXPECT_EQ(Timing(240, 60).FrameIndexAt(14400.0), 3456000);
    // 30000/1001 frames a second: frame 30 is on screen from 1.001 s on.
    EXPECT_EQ(Timing(FrameRate(30000, 1001), 60).FrameIndexAt(1.001), 30);
    EXPECT_EQ(Timing(FrameRate(30000, 1001), 60).FrameIndexAt(1.0), 29);
}

class FrameIndexAtRefuses : public ::testing::TestWithParam<double> {};

// Each of these, converted to an integer, is undefined behaviour.
TEST_P(FrameIndexAtRefuses, TimesWithoutAFrame) {
    EXPECT_EQ(Timing(60, 60).FrameIndexAt(GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Times, FrameIndexAtRefuses,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(), -1.0, 1e18,
                                           1e300));

struct RefusedTiming {
    const char* name;
    FrameRate frames;
    FrameRate calls;
    int sampleRate;
};

void PrintTo(const RefusedTiming& c, std::ostream* out) {
    *out << c.name;
}

class FrameTimingRefuses : public ::testing::TestWithParam<RefusedTiming> {};

// Rates that no clock can count by, and parts so large that a product with
// the sample rate would overflow.
TEST_P(FrameTimingRefuses, RatesThatAreNotPositiveOrTooLarge) {
    const RefusedTiming& c = GetParam();
    EXPECT_EQ(FrameTiming::Make(c.frames, c.calls, c.sampleRate), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTimingRefuses,
    ::testing::Values(RefusedTiming{"NoFrames", FrameRate(0), 60, 44100},
                      RefusedTiming{"NegativeCalls", 60, FrameRate(-60), 44100},
                      RefusedTiming{"ZeroDenominator", FrameRate(60, 0), 60, 44100},
                      RefusedTiming{"NoSamples", 60, 60, 0},
                      RefusedTiming{"HugeNumerator", FrameRate(std::int64_t{1} << 31), 60, 44100},
                      RefusedTiming{"HugeDenominator", 60, FrameRate(1, std::int64_t{1} << 31),
                                    44100}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FrameTiming, AcceptsTheLargestRatesTheParserReads) {
    const FrameRate largest(std::numeric_limits<std::int32_t>::max(), 1);
    const FrameRate slowest(1, std::numeric_limits<std::int32_t>::max());
    ASSERT_TRUE(FrameTiming::Make(largest, slowest, 44100).has_value());
    const FrameTiming t = Timing(largest, slowest);
    // One call in 2^31 - 1 seconds: every position of a long song shows call 0.
    EXPECT_EQ(t.CallAt(4 * 3600 * std::int64_t{44100}), 0);
    EXPECT_EQ(t.CallPosition(1), std::int64_t{44100} * std::numeric_limits<std::int32_t>::max());
}

struct RatePair {
    FrameRate frames;
    FrameRate calls;
};

void PrintTo(const RatePair& rates, std::ostream* out) {
    *out << FrameRateText(rates.frames) << " frames, " << FrameRateText(rates.calls) << " calls";
}

class FrameTimingRates : public ::testing::TestWithParam<RatePair> {
  protected:
    FrameTiming timing() const { return Timing(GetParam().frames, GetParam().calls); }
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
    const FrameTiming same = Timing(60, 60);
    for (std::int64_t n = 0; n < 200; ++n) {
        ASSERT_EQ(same.CallOfFrame(n), n);
    }
    // At half the rate every second call is shown; at twice it every call
    // is shown twice.
    const FrameTiming half = Timing(30, 60);
    const FrameTiming twice = Timing(120, 60);
    for (std::int64_t n = 0; n < 200; ++n) {
        ASSERT_EQ(half.CallOfFrame(n), 2 * n);
        ASSERT_EQ(twice.CallOfFrame(n), n / 2);
    }
    // 29.97 frames a second: frame 1 is at 1471.47 samples, after call 2
    // (1470) and before call 3 (2205).
    const FrameTiming ntsc = Timing(FrameRate(30000, 1001), 60);
    EXPECT_EQ(ntsc.CallOfFrame(1), 2);
    EXPECT_EQ(ntsc.CallOfFrame(500), 1001);
}

}  // namespace
}  // namespace morvane
