// Every channel counts: a file with more channels than two is mixed down
// with the same weights whichever decoder reads it (libsndfile in the
// host's process, or ffmpeg), and the sound track of a video is that mix.
// Fixtures: a 1 kHz tone in one speaker of a 5.1 or 7.1 layout, or mono,
// written by ffmpeg in every container the host reads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/channel_mix.h"
#include "host/audio/decode.h"
#include "host/audio/decoders.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"

namespace morvane::host {
namespace {

using morvane::testing::DecodedByFfmpeg;
using morvane::testing::LevelDb;
using morvane::testing::RunFfmpeg;
using morvane::testing::ScratchFolder;

constexpr double kSilentDb = -50.0;  // relative to the tone: nothing there
constexpr double kMinus3Db = -3.0103;

struct MixCase {
    const char* name;
    const char* pan;  // ffmpeg's pan filter: the layout and where the tone goes
    double leftDb;    // expected level of each side relative to the tone; kSilentDb: none
    double rightDb;
};

void PrintTo(const MixCase& c, std::ostream* out) {
    *out << c.name;
}

struct Container {
    const char* extension;
    const char* codec;
    double toleranceDb;  // of the level against the expected one
};

constexpr Container kContainers[] = {
    {".wav", "pcm_f32le", 0.01}, {".flac", "flac", 0.01}, {".ogg", "libvorbis", 0.3},
    {".opus", "libopus", 0.3},   {".m4a", "aac", 0.3},
};

// The clip a decoder gives, through the stream that every command reads.
AudioClip ClipOf(std::unique_ptr<Decoder> decoder) {
    AudioStream stream(std::move(decoder));
    return ReadWhole(stream);
}

std::vector<float> Interleaved(const AudioClip& clip) {
    std::vector<float> stereo;
    for (std::size_t i = 0; i < clip.left.size(); ++i) {
        stereo.push_back(clip.left[i]);
        stereo.push_back(clip.right[i]);
    }
    return stereo;
}

// Levels of the middle of one second at 44.1 kHz, away from the codecs'
// start and end.
std::pair<double, double> LevelsOf(const std::vector<float>& stereo) {
    return {LevelDb(stereo, 0, 8820, 35280), LevelDb(stereo, 1, 8820, 35280)};
}

void ExpectLevel(double measured, double expected, double tolerance, const std::string& what) {
    if (expected <= kSilentDb) {
        EXPECT_LT(measured, kSilentDb) << what;
    } else {
        EXPECT_NEAR(measured, expected, tolerance) << what;
    }
}

class ChannelMixDown : public ::testing::TestWithParam<MixCase> {};

TEST_P(ChannelMixDown, EveryDecoderAndTheSoundTrackGiveTheSameMix) {
    const MixCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path tone = folder.path() / "tone.wav";
    ASSERT_TRUE(morvane::testing::MakeSound(tone, "sine=f=1000:d=1:r=48000", "pcm_f32le"));
    // ffmpeg's sine source is at 1/8 of full scale: its RMS level.
    const double toneDb = 20.0 * std::log10(0.125 / std::sqrt(2.0));

    for (const Container& container : kContainers) {
        const std::string what = std::string(c.name) + container.extension;
        const std::filesystem::path file =
            folder.path() / ("mix" + std::string(container.extension));
        ASSERT_TRUE(RunFfmpeg({"-i", "file:" + tone.string(), "-af", c.pan, "-c:a", container.codec,
                               "file:" + file.string()}))
            << what;
        const auto [ffLeft, ffRight] =
            LevelsOf(Interleaved(ClipOf(OpenWithFfmpeg(file, DecodeLimits{}))));
        ExpectLevel(ffLeft - toneDb, c.leftDb, container.toleranceDb, what + " ffmpeg left");
        ExpectLevel(ffRight - toneDb, c.rightDb, container.toleranceDb, what + " ffmpeg right");

        SndfileOpening sndfile = OpenWithSndfile(file, DecodeLimits{});
        if (sndfile.decoder) {
            const auto [sfLeft, sfRight] =
                LevelsOf(Interleaved(ClipOf(std::move(sndfile.decoder))));
            if (c.leftDb > kSilentDb) {
                EXPECT_NEAR(sfLeft, ffLeft, 0.1) << what << " libsndfile left";
            } else {
                EXPECT_LT(sfLeft - toneDb, kSilentDb) << what << " libsndfile left";
            }
            if (c.rightDb > kSilentDb) {
                EXPECT_NEAR(sfRight, ffRight, 0.1) << what << " libsndfile right";
            } else {
                EXPECT_LT(sfRight - toneDb, kSilentDb) << what << " libsndfile right";
            }
        } else {
            // libsndfile reads no M4A; everything else it must.
            EXPECT_EQ(std::string(container.extension), ".m4a") << what;
        }
    }

    // The sound track of a video of the WAV, as ffmpeg reads it back.
    const std::filesystem::path video = folder.path() / "mix.mp4";
    const morvane::testing::ProgramResult render = morvane::testing::RunProgram(
        {MORVANE_PROGRAM, "render", (folder.path() / "mix.wav").string(), "-o", video.string(),
         "--module", std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp", "--size",
         "32x32", "--fps", "10", "--preset", "ultrafast", "-q"});
    ASSERT_EQ(render.exitStatus, 0) << render.err;
    EXPECT_EQ(render.err, "");
    const auto [trackLeft, trackRight] = LevelsOf(DecodedByFfmpeg(video, 44100));
    ExpectLevel(trackLeft - toneDb, c.leftDb, 0.3, "sound track left");
    ExpectLevel(trackRight - toneDb, c.rightDb, 0.3, "sound track right");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelMixDown,
    ::testing::Values(MixCase{"CentreOf51", "pan=5.1|FC=c0", kMinus3Db, kMinus3Db},
                      MixCase{"LowFrequencyOf51", "pan=5.1|LFE=c0", kSilentDb, kSilentDb},
                      MixCase{"BackLeftOf51", "pan=5.1|BL=c0", kMinus3Db, kSilentDb},
                      MixCase{"FrontRightOf51", "pan=5.1|FR=c0", kSilentDb, 0.0},
                      MixCase{"SideRightOf71", "pan=7.1|SR=c0", kSilentDb, kMinus3Db},
                      MixCase{"Mono", "pan=mono|c0=c0", 0.0, 0.0}),
    [](const ::testing::TestParamInfo<MixCase>& param) { return param.param.name; });

// The weights themselves, and the cleaning of samples on the way.
TEST(ChannelMix, WeighsEachSpeakerAndCleansTheSamples) {
    const ChannelMix mix(WaveOrder(6));  // FL FR FC LFE BL BR
    const float frames[] = {
        1.0F, 0.0F,     0.0F, 0.0F, 0.0F, 0.0F,    // front left alone
        0.0F, 0.0F,     0.5F, 0.0F, 0.0F, 0.0F,    // centre: -3 dB into both
        0.0F, 0.0F,     0.0F, 1.0F, 0.0F, 0.0F,    // LFE: left out
        0.0F, 0.0F,     0.0F, 0.0F, 0.0F, 0.5F,    // back right: -3 dB into the right
        NAN,  INFINITY, 0.0F, 0.0F, 0.0F, 0.0F,    // non-finite: silence
        1.0F, -1.0F,    1.0F, 0.0F, 1.0F, -1e10F,  // past full scale: clamped
    };
    float stereo[12];
    mix.Mix(frames, 6, stereo);
    const float half = 0.5F * 0.70710678F;
    const float expected[] = {1.0F, 0.0F, half, half, 0.0F, 0.0F,
                              0.0F, half, 0.0F, 0.0F, 1.0F, -1.0F};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(stereo[i], expected[i]) << "sample " << i;
    }
    EXPECT_EQ(VorbisOrder(6),
              (std::vector<Speaker>{Speaker::FrontLeft, Speaker::Centre, Speaker::FrontRight,
                                    Speaker::Left, Speaker::Right, Speaker::LowFrequency}));
    EXPECT_EQ(SpeakersOfWaveMask(0x3F, 6), WaveOrder(6));
}

}  // namespace
}  // namespace morvane::host
