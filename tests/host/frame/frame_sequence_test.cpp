// FrameSequence with the recording module: which calls are made, on which
// buffer, and that a sequence started late draws what one from the start
// draws.
#include "host/frame/frame_sequence.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/audio/decoders.h"
#include "host/audio/streamed_audio.h"
#include "tests/support/test_signals.h"

namespace morvane::host {
namespace {

// The timing of rates known to be valid.
FrameTiming Timing(FrameRate frames, FrameRate calls) {
    return FrameTiming::Make(frames, calls, kAnalysisRate).value();
}

const std::filesystem::path kRecording =
    std::filesystem::path(MORVANE_TEST_MODULE_DIR) / "recording_module.svp";

// The recording module in a process of its own, as the program runs it,
// so that each run starts from the module's first state.
class FreshModule {
  public:
    FreshModule() : module_(kRecording, Options()) {
        module_.Initialize();
        module_.OpenSettings("");
    }
    ModuleProcess& get() { return module_; }

  private:
    static ModuleProcessOptions Options() {
        ModuleProcessOptions options;
        options.program = MORVANE_PROGRAM;
        return options;
    }

    ModuleProcess module_;
};

class FrameSequenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("frame-sequence-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The canvas after drawing `frame`, from frame 0 or started at it.
    std::vector<std::uint32_t> Picture(FrameTiming timing, std::int64_t frame, bool startLate,
                                       std::int64_t* calls = nullptr) {
        FreshModule module;
        StreamedAudio audio(AudioStream(ClipDecoder(SwellingTone(2.0))), false);
        FrameCanvas canvas(48, 32, 0xFF000000u, AlphaMode::Keep);
        FrameSequence frames(module.get(), audio, timing, canvas, {});
        if (startLate) {
            frames.StartAt(frame);
        }
        while (frames.next() <= frame) {
            frames.RenderNext();
        }
        if (calls != nullptr) {
            *calls = frames.calls();
        }
        const auto pixels = canvas.pixels();
        return {pixels.begin(), pixels.end()};
    }

    std::filesystem::path folder_;
};

TEST_F(FrameSequenceTest, LowerFrameRatesCallTheModuleOnAnEmptyBufferBetweenFrames) {
    const std::filesystem::path log = folder_ / "calls.log";
    ::setenv("MORVANE_TEST_CALL_LOG", log.c_str(), 1);
    FreshModule module;
    StreamedAudio audio(AudioStream(ClipDecoder(SwellingTone(0.5))), false);
    FrameCanvas canvas(48, 32, 0xFF000000u, AlphaMode::Keep);
    FrameSequence frames(module.get(), audio, Timing(20, 60), canvas, {});
    while (!frames.done()) {
        frames.RenderNext();
    }
    ::unsetenv("MORVANE_TEST_CALL_LOG");
    EXPECT_EQ(frames.next(), 10);   // 0.5 s at 20 frames a second
    EXPECT_EQ(frames.calls(), 28);  // calls 0 to 27, frame 9 showing call 27
    std::ifstream in(log);
    std::vector<std::string> renders;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Render")) {
            renders.push_back(line.substr(0, line.find(" time")));
        }
    }
    ASSERT_EQ(renders.size(), 28u);
    for (std::size_t call = 0; call < renders.size(); ++call) {
        EXPECT_EQ(renders[call], call % 3 == 0 ? "Render 48x32 pitch 48" : "Render 0x0 pitch 0")
            << "call " << call;
    }
}

class FrameRates : public FrameSequenceTest, public ::testing::WithParamInterface<FrameRate> {};

// A frame drawn by a sequence that started at it equals the frame of a run
// from the start: the module was brought to the same state by calls that
// drew nothing.
TEST_P(FrameRates, StartingLateDrawsTheFrameOfARunFromTheStart) {
    const FrameTiming timing = Timing(GetParam(), 60);
    const std::int64_t frame = timing.FrameIndexAt(1.3).value();
    std::int64_t fromStartCalls = 0;
    std::int64_t lateCalls = 0;
    const std::vector<std::uint32_t> fromStart = Picture(timing, frame, false, &fromStartCalls);
    const std::vector<std::uint32_t> late = Picture(timing, frame, true, &lateCalls);
    EXPECT_EQ(late, fromStart);
    EXPECT_EQ(lateCalls, fromStartCalls);
    EXPECT_EQ(lateCalls, timing.CallOfFrame(frame) + 1);
    // The picture depends on the calls before it: one call fewer differs.
    const std::vector<std::uint32_t> earlier =
        Picture(Timing(60, 60), timing.CallOfFrame(frame) - 1, true);
    EXPECT_NE(earlier, fromStart);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRates,
                         ::testing::Values(FrameRate(60), FrameRate(25), FrameRate(30000, 1001),
                                           FrameRate(144)),
                         [](const ::testing::TestParamInfo<FrameRate>& param) {
                             return "Rate" + std::to_string(param.param.numerator) + "Over" +
                                    std::to_string(param.param.denominator);
                         });

// Above the call rate a picture is shown by two frames, and the ball turns
// no faster: frames 2n and 2n + 1 at 120 a second are frame n at 60.
TEST_F(FrameSequenceTest, HigherFrameRatesShowEachPictureUntilTheNextCall) {
    std::int64_t calls = 0;
    const std::vector<std::uint32_t> at120 = Picture(Timing(120, 60), 41, false, &calls);
    EXPECT_EQ(calls, 21);
    EXPECT_EQ(at120, Picture(Timing(120, 60), 40, false));
    EXPECT_EQ(at120, Picture(Timing(60, 60), 20, false));
}

TEST_F(FrameSequenceTest, StartAtRefusesToGoBack) {
    FreshModule module;
    StreamedAudio audio(AudioStream(ClipDecoder(SwellingTone(0.5))), false);
    FrameCanvas canvas(16, 16, 0, AlphaMode::Keep);
    FrameSequence frames(module.get(), audio, Timing(60, 60), canvas, {});
    frames.StartAt(5);
    EXPECT_THROW(frames.StartAt(4), std::invalid_argument);
}

// A fault names the frame its call leads up to: the frame drawn, or the
// frame a late start starts at (a segment's fault names a frame of its
// own). The faulty module crashes in its fourth call (call 3).
struct FaultCase {
    const char* name;
    FrameRate framesPerSecond;
    std::int64_t start;  // StartAt, before drawing frames
    std::int64_t named;  // the frame the fault names
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultFrame : public FrameSequenceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultFrame, IsTheFrameTheFailingCallLeadsUpTo) {
    ModuleProcessOptions options;
    options.program = MORVANE_PROGRAM;
    ModuleProcess module(std::filesystem::path(MORVANE_TEST_MODULE_DIR) / "faulty_render_crash.svp",
                         options);
    module.Initialize();
    module.OpenSettings("");
    StreamedAudio audio(AudioStream(ClipDecoder(SwellingTone(1.0))), false);
    FrameCanvas canvas(16, 16, 0, AlphaMode::Keep);
    FrameSequence frames(module, audio, Timing(GetParam().framesPerSecond, 60), canvas, {});
    try {
        frames.StartAt(GetParam().start);
        while (!frames.done()) {
            frames.RenderNext();
        }
        FAIL() << "the module did not crash";
    } catch (const ModuleFault& fault) {
        const std::string expected =
            "Render at frame " + std::to_string(GetParam().named) + " crashed";
        EXPECT_EQ(std::string(fault.what()).substr(0, expected.size()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultFrame,
                         ::testing::Values(FaultCase{"DrawnFromTheStart", 60, 0, 3},
                                           FaultCase{"UndrawnBeforeAFrameFromTheStart", 20, 0, 1},
                                           FaultCase{"DuringALateStart", 60, 10, 10},
                                           FaultCase{"DuringALateStartAtALowerRate", 20, 2, 2},
                                           FaultCase{"DrawnAfterALateStart", 60, 1, 3}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace morvane::host
