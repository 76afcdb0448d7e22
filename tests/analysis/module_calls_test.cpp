// ModuleCalls against a clip whose every call analyses differently: which
// calls come, in which order, drawn or not, at which positions, and what
// each is given.
#include "analysis/module_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/audio_clip.h"
#include "analysis/frame_analysis.h"
#include "analysis/frame_timing.h"
#include "tests/support/test_signals.h"

namespace morvane {
namespace {

// A clip as the calls' audio, noting the positions asked for.
class RecordedClip final : public CallAudio {
  public:
    explicit RecordedClip(AudioClip clip) : clip_(std::move(clip)) {}
    void Window(std::int64_t position, AnalysisWindow& out) override {
        asked.push_back(position);
        ClipWindow(clip_, position, out);
    }
    const AudioClip& clip() const { return clip_; }

    std::vector<std::int64_t> asked;

  private:
    AudioClip clip_;
};

FrameTiming Timing(FrameRate frames, FrameRate calls) {
    return FrameTiming::Make(frames, calls, kAnalysisRate).value();
}

bool SameRecord(const FrameData& a, const FrameData& b) {
    return std::memcmp(&a, &b, sizeof(FrameData)) == 0;
}

// The calls one Next loop makes, as (index, drawn) pairs.
struct Made {
    std::int64_t index;
    bool drawn;
    friend bool operator==(const Made&, const Made&) = default;
};

std::vector<Made> CallsOf(ModuleCalls& calls, CallAudio& audio, std::int64_t due,
                          bool before = false) {
    std::vector<Made> made;
    while (const RenderCall* call =
               before ? calls.NextBefore(audio, due) : calls.Next(audio, due)) {
        made.push_back({call->index, call->drawn});
    }
    return made;
}

// 20 frames a second, 60 calls: frame n shows call 3n.
TEST(ModuleCalls, CallsBeforeTheDueOneComeFirstUndrawnThenItDraws) {
    RecordedClip audio(SwellingTone(1.0));
    const FrameTiming clock = Timing(20, 60);
    ModuleCalls calls(clock, {});
    EXPECT_EQ(CallsOf(calls, audio, clock.CallOfFrame(0)), (std::vector<Made>{{0, true}}));
    EXPECT_EQ(CallsOf(calls, audio, clock.CallOfFrame(1)),
              (std::vector<Made>{{1, false}, {2, false}, {3, true}}));
    EXPECT_EQ(audio.asked, (std::vector<std::int64_t>{0, 735, 1470, 2205}));
    EXPECT_EQ(calls.next(), 4);
    EXPECT_EQ(calls.last().index, 3);
    EXPECT_EQ(calls.last().position, 2205);
}

TEST(ModuleCalls, ADueCallMadeAlreadyNeedsNoCall) {
    RecordedClip audio(SwellingTone(1.0));
    ModuleCalls calls(Timing(120, 60), {});
    ASSERT_EQ(CallsOf(calls, audio, 5).size(), 6u);
    audio.asked.clear();
    // Frames 10 and 11 at 120 a second both show call 5.
    EXPECT_TRUE(CallsOf(calls, audio, 5).empty());
    EXPECT_TRUE(CallsOf(calls, audio, 4).empty());
    EXPECT_TRUE(audio.asked.empty());
    EXPECT_FALSE(calls.Behind(5));
    EXPECT_TRUE(calls.Behind(6));
}

TEST(ModuleCalls, NextBeforeStopsShortOfTheDueCall) {
    RecordedClip audio(SwellingTone(1.0));
    ModuleCalls calls(Timing(60, 60), {});
    EXPECT_EQ(CallsOf(calls, audio, 3, true),
              (std::vector<Made>{{0, false}, {1, false}, {2, false}}));
    EXPECT_TRUE(CallsOf(calls, audio, 3, true).empty());
    EXPECT_EQ(CallsOf(calls, audio, 3), (std::vector<Made>{{3, true}}));
}

// What each call is given is the analysis of its own position, in order:
// the smoothing of the Decibels mapping runs through the undrawn calls too,
// whose waveforms are silence.
TEST(ModuleCalls, EachCallIsTheAnalysisOfItsOwnPositionInOrder) {
    RecordedClip audio(SwellingTone(1.0));
    AnalysisOptions options;
    options.spectrum = SpectrumMapping::Decibels;
    options.waveform = WaveformBytes::Offset;
    const FrameTiming clock = Timing(15, 60);
    ModuleCalls calls(clock, options);
    FrameAnalyser analyser(options);
    FrameData expected{};
    int drawn = 0;
    for (std::int64_t frame = 0; frame < 6; ++frame) {
        while (const RenderCall* call = calls.Next(audio, clock.CallOfFrame(frame))) {
            analyser.Analyse(audio.clip(), clock.CallPosition(call->index), expected,
                             call->drawn ? FrameParts::Whole : FrameParts::Unseen);
            ASSERT_TRUE(SameRecord(call->frameData, expected)) << "call " << call->index;
            if (call->drawn) {
                ++drawn;
            } else {
                for (const auto& channel : call->frameData.Waveform) {
                    for (const std::uint8_t byte : channel) {
                        ASSERT_EQ(byte, 128) << "call " << call->index;
                    }
                }
            }
        }
    }
    EXPECT_EQ(drawn, 6);
    EXPECT_EQ(calls.next(), 21);
}

TEST(ModuleCalls, DueFollowsTheClockAndGoesOnFromASeekBackwards) {
    RecordedClip audio(SwellingTone(1.0));
    const FrameTiming clock = Timing(60, 60);
    ModuleCalls calls(clock, {});
    ASSERT_EQ(CallsOf(calls, audio, calls.Due(clock.CallPosition(10))).size(), 11u);
    // The picture of call 10 is on screen until call 11's position.
    EXPECT_EQ(calls.Due(clock.CallPosition(11) - 1), 10);
    EXPECT_FALSE(calls.Behind(10));
    EXPECT_EQ(calls.Due(clock.CallPosition(11)), 11);
    EXPECT_TRUE(calls.Behind(11));
    // Back to call 4: it comes next, drawn at once; the ball turns on from
    // where it was.
    EXPECT_EQ(calls.Due(clock.CallPosition(4) + 100), 4);
    EXPECT_EQ(calls.next(), 4);
    EXPECT_EQ(CallsOf(calls, audio, 4), (std::vector<Made>{{4, true}}));
    // Before the first call's position, call 0 is due.
    EXPECT_EQ(calls.Due(-5), 0);
}

TEST(ModuleCalls, SkipToGoesOnWithoutTheCallsBetween) {
    RecordedClip audio(SwellingTone(3.0));
    const FrameTiming clock = Timing(60, 60);
    ModuleCalls calls(clock, {});
    calls.SkipTo(100);
    EXPECT_EQ(CallsOf(calls, audio, 100), (std::vector<Made>{{100, true}}));
    EXPECT_EQ(audio.asked, (std::vector<std::int64_t>{clock.CallPosition(100)}));
}

// Audio without a timeline, as live input: its own position and clock.
class LiveWindow final : public CallAudio {
  public:
    void Window(std::int64_t /*position*/, AnalysisWindow& out) override {
        ClipWindow(clip_, clip_.frames(), out);
    }
    std::optional<std::uint32_t> TimeStamp() const override { return 4321; }

  private:
    AudioClip clip_ = SwellingTone(0.05);
};

TEST(ModuleCalls, AudioWithoutATimelineGivesItsOwnPositionAndTimeStamp) {
    LiveWindow audio;
    ModuleCalls calls(Timing(60, 60), {});
    while (const RenderCall* call = calls.Next(audio, 2)) {
        EXPECT_EQ(call->position, 2205) << "call " << call->index;
        EXPECT_EQ(call->frameData.TimeStamp, 4321u) << "call " << call->index;
    }
    EXPECT_EQ(calls.next(), 3);
}

}  // namespace
}  // namespace morvane
