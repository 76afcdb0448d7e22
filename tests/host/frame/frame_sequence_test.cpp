// FrameSequence with the recording module: which calls are made, on which
// buffer, and that a sequence started late draws what one from the start
// draws.
#include "host/frame/frame_sequence.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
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

namespace morvane::host {
namespace {

constexpr double kPi = 3.14159265358979323846;
const std::filesystem::path kRecording =
    std::filesystem::path(MORVANE_TEST_MODULE_DIR) / "recording_module.svp";

// A tone in the band the recording module turns by, swelling and fading,
// so that every call turns it by a different amount.
AudioClip Swelling(double seconds) {
    AudioClip clip;
    const auto frames = static_cast<std::size_t>(seconds * kAnalysisRate);
    clip.left.resize(frames);
    clip.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kAnalysisRate;
        const double level = 0.3 * (0.5 + 0.5 * std::sin(2.0 * kPi * 1.3 * t));
        clip.left[i] = static_cast<float>(level * std::sin(2.0 * kPi * 3445.0 * t));
        clip.right[i] = static_cast<float>(0.2 * std::sin(2.0 * kPi * 300.0 * t));
    }
    return clip;
}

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
        StreamedAudio audio(AudioStream(ClipDecoder(Swelling(2.0))), false);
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
    StreamedAudio audio(AudioStream(ClipDecoder(Swelling(0.5))), false);
    FrameCanvas canvas(48, 32, 0xFF000000u, AlphaMode::Keep);
    FrameSequence frames(module.get(), audio, FrameTiming(20, 60, kAnalysisRate), canvas, {});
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
    const FrameTiming timing(GetParam(), 60, kAnalysisRate);
    const std::int64_t frame = timing.FrameIndexAt(1.3);
    std::int64_t fromStartCalls = 0;
    std::int64_t lateCalls = 0;
    const std::vector<std::uint32_t> fromStart = Picture(timing, frame, false, &fromStartCalls);
    const std::vector<std::uint32_t> late = Picture(timing, frame, true, &lateCalls);
    EXPECT_EQ(late, fromStart);
    EXPECT_EQ(lateCalls, fromStartCalls);
    EXPECT_EQ(lateCalls, timing.CallOfFrame(frame) + 1);
    // The picture depends on the calls before it: one call fewer differs.
    const std::vector<std::uint32_t> earlier =
        Picture(FrameTiming(60, 60, kAnalysisRate), timing.CallOfFrame(frame) - 1, true);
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
    const std::vector<std::uint32_t> at120 =
        Picture(FrameTiming(120, 60, kAnalysisRate), 41, false, &calls);
    EXPECT_EQ(calls, 21);
    EXPECT_EQ(at120, Picture(FrameTiming(120, 60, kAnalysisRate), 40, false));
    EXPECT_EQ(at120, Picture(FrameTiming(60, 60, kAnalysisRate), 20, false));
}

TEST_F(FrameSequenceTest, StartAtRefusesToGoBack) {
    FreshModule module;
    StreamedAudio audio(AudioStream(ClipDecoder(Swelling(0.5))), false);
    FrameCanvas canvas(16, 16, 0, AlphaMode::Keep);
    FrameSequence frames(module.get(), audio, FrameTiming(60, 60, kAnalysisRate), canvas, {});
    frames.StartAt(5);
    EXPECT_THROW(frames.StartAt(4), std::invalid_argument);
}

}  // namespace
}  // namespace morvane::host
