// A damaged file still gives a video: a FLAC cut at 90% and an MP3 cut in
// the middle of a frame render what decodes, with one warning line, and the
// video's sound is the very audio the host decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "host/audio/decode.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

namespace morvane::host {
namespace {

using morvane::testing::CutShort;
using morvane::testing::Lines;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

const std::string kRecording = std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";

// The sound of a video as ffmpeg decodes it, stereo floats at 44.1 kHz.
std::vector<float> SoundOf(const std::filesystem::path& video) {
    const ProgramResult result =
        RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + video.string(),
                    "-map", "0:a:0", "-f", "f32le", "-ac", "2", "-ar", "44100", "-"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<float> samples(result.out.size() / sizeof(float));
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(float));
    return samples;
}

struct DamageCase {
    const char* name;
    const char* extension;
    const char* codec;  // ffmpeg's encoder of the undamaged file
    double fraction;    // of its bytes kept
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInput, RendersWhatDecodesWithOneWarningAndTheSameSound) {
    const DamageCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path wav = folder.path() / "tone.wav";
    const std::filesystem::path whole = folder.path() / (std::string("whole") + c.extension);
    const std::filesystem::path cut = folder.path() / (std::string("cut") + c.extension);
    morvane::testing::WriteTone(wav, 3.0);
    ASSERT_EQ(RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i",
                          "file:" + wav.string(), "-c:a", c.codec, "file:" + whole.string()})
                  .exitStatus,
              0);
    CutShort(whole, cut, c.fraction);
    const std::filesystem::path video = folder.path() / "cut.mp4";
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "render", cut.string(), "-o", video.string(), "--module",
                    kRecording, "--size", "32x32", "--fps", "30", "--preset", "ultrafast"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    // What the host decodes of the file, the same way.
    AudioStream stream = OpenAudioStream(cut);
    const AudioClip decoded = ReadWhole(stream);
    ASSERT_FALSE(stream.earlyEnd().empty());
    EXPECT_EQ(Lines(result.err),
              std::vector<std::string>{"morvane: " + cut.string() + ": " + stream.earlyEnd() +
                                       "; using the audio up to there"});
    EXPECT_LT(decoded.seconds(), 3.0 * c.fraction + 0.2);

    // The video's sound is those samples: as long (to within the encoder's
    // last frame of 1024 samples), and the same within AAC's accuracy.
    const std::vector<float> sound = SoundOf(video);
    const auto soundFrames = static_cast<std::int64_t>(sound.size() / 2);
    EXPECT_NEAR(static_cast<double>(soundFrames), static_cast<double>(decoded.frames()), 1024.0);
    double error = 0.0;
    double signal = 0.0;
    const std::size_t compared =
        std::min(static_cast<std::size_t>(soundFrames), decoded.left.size());
    for (std::size_t i = 0; i < compared; ++i) {
        error += std::pow(sound[2 * i] - decoded.left[i], 2) +
                 std::pow(sound[2 * i + 1] - decoded.right[i], 2);
        signal += std::pow(decoded.left[i], 2) + std::pow(decoded.right[i], 2);
    }
    EXPECT_LT(std::sqrt(error / signal), 0.05) << "relative error of the sound";
    // And the picture covers it: 30 frames a second of what decoded.
    const ProgramResult probe = RunProgram(
        {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", "file:" + video.string()});
    EXPECT_EQ(probe.out, std::to_string(static_cast<std::int64_t>(
                             std::ceil(static_cast<double>(decoded.frames()) * 30 / 44100))) +
                             "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedInput,
    ::testing::Values(DamageCase{"FlacCutAtNinetyPercent", ".flac", "flac", 0.9},
                      DamageCase{"Mp3CutInAFrame", ".mp3", "libmp3lame", 0.5013}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

}  // namespace
}  // namespace morvane::host
