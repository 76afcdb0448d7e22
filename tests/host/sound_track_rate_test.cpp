// The sound track keeps the audio file's own sample rate wherever the
// container's audio codec takes it (AAC: the usual rates up to 96 kHz);
// Opus, which takes only 48 kHz of these, gets its own. The analysis is
// at 44.1 kHz whatever the file's rate. ffprobe says what the track is,
// and ffmpeg decodes it back to the file's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

using morvane::testing::DecodedByFfmpeg;
using morvane::testing::ProbeAudio;
using morvane::testing::ProgramResult;
using morvane::testing::RunFfmpeg;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

struct RateCase {
    const char* name;
    int sourceRate;
    const char* sourceCodec;  // the audio file's
    const char* sourceExtension;
    const char* video;  // extension
    int trackRate;      // what the video's sound track must be at
    const char* segments;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundTrackRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(SoundTrackRate, IsTheFilesOwnWhereTheCodecTakesIt) {
    const RateCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / (std::string("sweep") + c.sourceExtension);
    ASSERT_TRUE(morvane::testing::MakeSound(
        audio,
        "aevalsrc=0.3*sin(2*PI*(300+200*t)*t)|0.2*sin(2*PI*(900+100*t)*t):d=21:s=" +
            std::to_string(c.sourceRate),
        c.sourceCodec));
    const std::filesystem::path video = folder.path() / (std::string("v") + c.video);
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "render", audio.string(), "-o", video.string(), "--module",
                    morvane::testing::VideoModule(), "--size", "32x32", "--fps", "10", "--preset",
                    "ultrafast", "-q", "--segments", c.segments});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ProbeAudio(video, "sample_rate"), std::to_string(c.trackRate));

    // The track is the file's sound: compared at the track's rate over a
    // stretch of the middle, against ffmpeg's own decoding of the file.
    // Matroska keeps AAC's 1024 priming samples in front of the sound (an
    // MP4 or MOV edit list hides them), so the best of the shifts up to
    // that counts.
    const std::vector<float> expected = DecodedByFfmpeg(audio, c.trackRate);
    const std::vector<float> sound = DecodedByFfmpeg(video, c.trackRate);
    ASSERT_NEAR(static_cast<double>(sound.size()), static_cast<double>(expected.size()),
                2.0 * 2048);
    const auto from = static_cast<std::size_t>(10 * c.trackRate);
    const auto length = static_cast<std::size_t>(c.trackRate / 5);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t shift = 0; shift <= 1024; ++shift) {
        double error = 0.0;
        double signal = 0.0;
        for (std::size_t i = from; i < from + length; ++i) {
            for (std::size_t side = 0; side < 2; ++side) {
                error += std::pow(sound[2 * (i + shift) + side] - expected[2 * i + side], 2);
                signal += std::pow(expected[2 * i + side], 2);
            }
        }
        best = std::min(best, std::sqrt(error / signal));
    }
    EXPECT_LT(best, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SoundTrackRate,
    ::testing::Values(RateCase{"Wav44100ToMp4", 44100, "pcm_s16le", ".wav", ".mp4", 44100, "1"},
                      RateCase{"Wav48000ToMp4", 48000, "pcm_s16le", ".wav", ".mp4", 48000, "1"},
                      RateCase{"Wav48000ToMp4InSegments", 48000, "pcm_s16le", ".wav", ".mp4", 48000,
                               "2"},
                      RateCase{"Flac48000ToMkv", 48000, "flac", ".flac", ".mkv", 48000, "1"},
                      RateCase{"Wav96000ToMov", 96000, "pcm_s24le", ".wav", ".mov", 96000, "1"},
                      RateCase{"Wav22050ToMp4", 22050, "pcm_s16le", ".wav", ".mp4", 22050, "1"},
                      RateCase{"Wav44100ToWebm", 44100, "pcm_s16le", ".wav", ".webm", 48000, "1"}),
    [](const ::testing::TestParamInfo<RateCase>& param) { return param.param.name; });

}  // namespace
}  // namespace morvane::host
