// Any sample value: a float WAV with a NaN, an infinity or 1e10 among its
// samples renders in every container, the analysis and the sound track
// seeing the same cleaned samples (0 for a non-finite one, the rest
// clamped to full scale); and a WAV whose RIFF and data sizes are 0 or
// 0xFFFFFFFF, as programs that stream write them, is read to its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/audio/decode.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"

namespace morvane::host {
namespace {

using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

const std::string kRecording = std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";

constexpr int kRate = 44100;
constexpr std::size_t kFrames = 44100;  // one second
constexpr std::size_t kOddFrame = 22050;

// A float WAV of a quiet tone, stereo, with `odd` in both channels of one
// frame in the middle; the header as a streaming writer leaves it, with
// both sizes `sizes`, or the true ones when sizes is nullopt.
void WriteFloatWav(const std::filesystem::path& file, float odd,
                   std::optional<std::uint32_t> sizes = std::nullopt) {
    std::vector<float> samples(2 * kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        samples[2 * i] = samples[2 * i + 1] = static_cast<float>(
            0.25 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / kRate));
    }
    samples[2 * kOddFrame] = samples[2 * kOddFrame + 1] = odd;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::vector<unsigned char> bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    };
    const auto tag = [&bytes](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    put(sizes.value_or(36 + dataBytes), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(3, 2);  // IEEE float
    put(2, 2);
    put(kRate, 4);
    put(kRate * 8, 4);
    put(8, 2);
    put(32, 2);
    tag("data");
    put(sizes.value_or(dataBytes), 4);
    const auto* raw = reinterpret_cast<const unsigned char*>(samples.data());
    bytes.insert(bytes.end(), raw, raw + dataBytes);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct OddSampleCase {
    const char* name;
    float value;
    float cleaned;  // what the host makes of it
};

void PrintTo(const OddSampleCase& c, std::ostream* out) {
    *out << c.name;
}

class OddSamples : public ::testing::TestWithParam<OddSampleCase> {};

TEST_P(OddSamples, AreCleanedForTheAnalysisAndEveryContainer) {
    const OddSampleCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path wav = folder.path() / "odd.wav";
    WriteFloatWav(wav, c.value);

    // What the analysis reads.
    const AudioClip clip = DecodeAudioFile(wav);
    ASSERT_EQ(clip.frames(), static_cast<std::int64_t>(kFrames));
    EXPECT_EQ(clip.left[kOddFrame], c.cleaned);
    EXPECT_EQ(clip.right[kOddFrame], c.cleaned);
    for (std::size_t i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(std::isfinite(clip.left[i]) && std::abs(clip.left[i]) <= 1.0F) << i;
    }

    // Every container takes the sound track, and reads back as a tone
    // with nothing louder than full scale in it.
    for (const char* extension : {".mp4", ".mkv", ".mov", ".webm"}) {
        const std::filesystem::path video = folder.path() / (std::string("odd") + extension);
        const ProgramResult result = RunProgram(
            {MORVANE_PROGRAM, "render", wav.string(), "-o", video.string(), "--module", kRecording,
             "--size", "32x32", "--fps", "10", "--preset", "ultrafast", "-q"});
        ASSERT_EQ(result.exitStatus, 0) << extension << ": " << result.err;
        EXPECT_EQ(result.err, "") << extension;
        const std::vector<float> sound = morvane::testing::DecodedByFfmpeg(video, kRate);
        ASSERT_GT(sound.size(), 2 * kFrames - 4096) << extension;
        float peak = 0.0F;
        for (const float sample : sound) {
            ASSERT_TRUE(std::isfinite(sample)) << extension;
            peak = std::max(peak, std::abs(sample));
        }
        EXPECT_LT(peak, 1.2F) << extension;
        EXPECT_NEAR(morvane::testing::LevelDb(sound, 0, 4410, 17640),
                    20.0 * std::log10(0.25 / std::sqrt(2.0)), 0.5)
            << extension;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, OddSamples,
    ::testing::Values(OddSampleCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0F},
                      OddSampleCase{"PlusInfinity", std::numeric_limits<float>::infinity(), 0.0F},
                      OddSampleCase{"MinusInfinity", -std::numeric_limits<float>::infinity(), 0.0F},
                      OddSampleCase{"TenToTheTen", 1e10F, 1.0F},
                      OddSampleCase{"MinusTenToTheTen", -1e10F, -1.0F},
                      OddSampleCase{"JustOverFullScale", 1.5F, 1.0F}),
    [](const ::testing::TestParamInfo<OddSampleCase>& param) { return param.param.name; });

struct StreamedSizeCase {
    const char* name;
    std::uint32_t sizes;
};

void PrintTo(const StreamedSizeCase& c, std::ostream* out) {
    *out << c.name;
}

class StreamedWav : public ::testing::TestWithParam<StreamedSizeCase> {};

TEST_P(StreamedWav, IsReadToItsEnd) {
    ScratchFolder folder;
    const std::filesystem::path wav = folder.path() / "streamed.wav";
    WriteFloatWav(wav, 0.0F, GetParam().sizes);
    EXPECT_EQ(DecodeAudioFile(wav).frames(), static_cast<std::int64_t>(kFrames));

    const std::filesystem::path video = folder.path() / "streamed.mp4";
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "render", wav.string(), "-o", video.string(), "--module",
                    kRecording, "--size", "32x32", "--fps", "10", "--preset", "ultrafast", "-q"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NEAR(static_cast<double>(morvane::testing::DecodedByFfmpeg(video, kRate).size() / 2),
                static_cast<double>(kFrames), 1100.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamedWav,
                         ::testing::Values(StreamedSizeCase{"Zero", 0},
                                           StreamedSizeCase{"AllOnes", 0xFFFFFFFFU}),
                         [](const ::testing::TestParamInfo<StreamedSizeCase>& param) {
                             return param.param.name;
                         });

}  // namespace
}  // namespace morvane::host
