// The page's module calls against the host's timing: the calls a display of
// any refresh rate makes, what a seek and a clock that steps back do.
#include "web/wasm/page_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/frame/frame_timing.h"

namespace morvane::web {
namespace {

// Plays `seconds` of audio to a display refreshing `refreshes` times a
// second; returns, per call made, whether it drew.
std::vector<bool> Play(PageCalls& calls, double refreshes, double seconds) {
    std::vector<bool> drawn;
    const auto end = static_cast<std::int64_t>(seconds * 44100.0);
    for (std::int64_t frame = 0, heard = 0; heard < end; ++frame) {
        // The last refresh hears the end itself.
        heard = std::min(
            end, static_cast<std::int64_t>(static_cast<double>(frame) * 44100.0 / refreshes));
        for (std::int64_t count = calls.Due(heard); count > 0; --count) {
            drawn.push_back(count == 1);
            calls.Made();
        }
    }
    return drawn;
}

TEST(PageCalls, SixtyCallsASecondOfAudioAtAnyDisplayRate) {
    for (const double refreshes : {24.0, 30.0, 59.94, 60.0, 75.0, 120.0, 144.0, 1120.0}) {
        PageCalls calls;
        const std::vector<bool> drawn = Play(calls, refreshes, 10.0);
        // The calls of 0 to 10 s: 0 to 600, whatever the display.
        EXPECT_EQ(drawn.size(), 601u) << refreshes;
        EXPECT_EQ(calls.next(), 601) << refreshes;
        std::int64_t pictures = 0;
        for (const bool draw : drawn) {
            pictures += draw ? 1 : 0;
        }
        // A slower display draws one call a refresh and makes the others on
        // an empty buffer; a faster one draws each call once.
        const double expected = refreshes < 60.0 ? 10.0 * refreshes + 1 : 601.0;
        EXPECT_NEAR(static_cast<double>(pictures), expected, 1.0) << refreshes;
    }
}

TEST(PageCalls, CallsStandWhereTheHostsTimingPutsThem) {
    const host::FrameTiming timing(60, 60, 44100);
    PageCalls calls;
    for (const std::int64_t call : {0, 1, 2, 59, 60, 61, 215999, 216000}) {
        EXPECT_EQ(calls.Position(call), timing.CallPosition(call));
    }
    EXPECT_EQ(calls.Position(1), 735);
}

TEST(PageCalls, NothingIsDueWhileThePictureShownIsTheDueOne) {
    PageCalls calls;
    EXPECT_EQ(calls.Due(0), 1);
    calls.Made();
    EXPECT_EQ(calls.Due(734), 0);  // call 1 stands at 735
    EXPECT_EQ(calls.Due(0), 0);    // a clock a few samples back: the same picture
    EXPECT_EQ(calls.Due(735), 1);
}

TEST(PageCalls, ASeekMakesTheDueCallTheNextWithoutTheSkippedOnes) {
    PageCalls calls;
    Play(calls, 60.0, 1.0);  // calls 0 to 60
    calls.Seek(44100 * 30 + 100);
    EXPECT_EQ(calls.next(), 1800);
    EXPECT_EQ(calls.Due(44100 * 30 + 200), 1);
    calls.Made();
    calls.Seek(44100);  // backwards
    EXPECT_EQ(calls.next(), 60);
    EXPECT_EQ(calls.Due(44100), 1);
}

TEST(PageCalls, AClockThatStepsBackMoreThanACallGoesOnFromThere) {
    PageCalls calls;
    Play(calls, 60.0, 2.0);  // calls 0 to 120
    EXPECT_EQ(calls.Due(44100), 1);
    EXPECT_EQ(calls.next(), 60);
}

TEST(PageCalls, OtherCallRates) {
    PageCalls calls(FrameRate(30000, 1001));
    const std::vector<bool> drawn = Play(calls, 60.0, 10.0);
    const host::FrameTiming timing(FrameRate(30000, 1001), FrameRate(30000, 1001), 44100);
    EXPECT_EQ(static_cast<std::int64_t>(drawn.size()), timing.CallAt(441000) + 1);
}

}  // namespace
}  // namespace morvane::web
