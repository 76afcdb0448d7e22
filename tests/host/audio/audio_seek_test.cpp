// AudioStream::SeekTo through each decoder: the samples after a seek are
// the file's own from the frame sought, whichever way and however far the
// seek goes; through ffmpeg, for every codec, to the frame, the channels
// mixed down as from the start, and the jump itself no damage.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/audio/decode.h"
#include "host/audio/decoders.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::ScratchFolder;

// Frame f of the file: left (f % 4096) / 4096 - 1/2, right its negative;
// exact in 16-bit PCM, so every sample says where it lies.
float LeftAt(std::int64_t frame) {
    return static_cast<float>(frame % 4096) / 4096.0F - 0.5F;
}

constexpr std::int64_t kFrames = 10 * kAnalysisRate;

class AudioSeek : public ::testing::Test {
  protected:
    void SetUp() override {
        SF_INFO info{};
        info.samplerate = kAnalysisRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(file().c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        std::vector<float> samples;
        for (std::int64_t f = 0; f < kFrames; ++f) {
            samples.push_back(LeftAt(f));
            samples.push_back(-LeftAt(f));
        }
        sf_writef_float(out, samples.data(), kFrames);
        sf_close(out);
    }

    fs::path file() const { return folder_.path() / "ramp.wav"; }
    ScratchFolder folder_;
};

void ExpectSeeksLandOnTheirFrames(AudioStream stream) {
    for (const std::int64_t frame : {std::int64_t{300000}, std::int64_t{12345}, kFrames - 5000,
                                     std::int64_t{0}, std::int64_t{200001}}) {
        ASSERT_TRUE(stream.SeekTo(frame)) << frame;
        EXPECT_EQ(stream.delivered(), frame);
        std::vector<float> samples;
        while (samples.size() < 2 * 1000) {
            const std::span<const float> block = stream.Next();
            ASSERT_FALSE(block.empty()) << frame;
            samples.insert(samples.end(), block.begin(), block.end());
        }
        for (std::size_t i = 0; i < 1000; ++i) {
            const float want = LeftAt(frame + static_cast<std::int64_t>(i));
            ASSERT_EQ(samples[2 * i], want) << frame << " + " << i;
            ASSERT_EQ(samples[2 * i + 1], -want) << frame << " + " << i;
        }
    }
    // At the end: nothing more.
    ASSERT_TRUE(stream.SeekTo(kFrames));
    EXPECT_TRUE(stream.Next().empty());
}

TEST_F(AudioSeek, Libsndfile) {
    ExpectSeeksLandOnTheirFrames(AudioStream(OpenWithSndfile(file(), DecodeLimits{}).decoder));
}

TEST_F(AudioSeek, Ffmpeg) {
    ExpectSeeksLandOnTheirFrames(AudioStream(OpenWithFfmpeg(file(), DecodeLimits{})));
}

// A WAV written as a stream states no sizes: libsndfile gives no sample of
// it, and ffmpeg, which reads it in libsndfile's place, takes the seeks.
TEST_F(AudioSeek, AWavWithoutSizes) {
    {
        std::fstream bytes(file(), std::ios::in | std::ios::out | std::ios::binary);
        std::string header(64, '\0');
        bytes.read(header.data(), static_cast<std::streamsize>(header.size()));
        const std::size_t data = header.find("data");
        ASSERT_NE(data, std::string::npos);
        for (const std::size_t size : {std::size_t{4}, data + 4}) {
            bytes.seekp(static_cast<std::streamoff>(size));
            bytes.write("\0\0\0\0", 4);
        }
    }
    AudioStream stream = OpenAudioStream(file(), DecodeLimits{});
    ASSERT_FALSE(stream.Next().empty());
    ExpectSeeksLandOnTheirFrames(std::move(stream));
}

TEST_F(AudioSeek, AClipInMemory) {
    AudioClip clip;
    for (std::int64_t f = 0; f < kFrames; ++f) {
        clip.left.push_back(LeftAt(f));
        clip.right.push_back(-LeftAt(f));
    }
    ExpectSeeksLandOnTheirFrames(AudioStream(ClipDecoder(std::move(clip))));
}

// Everything a stream gives from where it is to its end, interleaved.
std::vector<float> ReadToEnd(AudioStream& stream) {
    std::vector<float> samples;
    for (std::span<const float> block = stream.Next(); !block.empty(); block = stream.Next()) {
        samples.insert(samples.end(), block.begin(), block.end());
    }
    return samples;
}

// The RMS difference of `got`'s frames [from, from + count) from `whole`'s
// frames [at + from + shift, ...), relative to `whole`'s RMS there.
double RelativeError(std::span<const float> got, std::span<const float> whole, std::int64_t at,
                     std::int64_t from, std::int64_t count, std::int64_t shift) {
    double error = 0.0;
    double signal = 0.0;
    for (std::int64_t i = 2 * from; i < 2 * (from + count); ++i) {
        const auto w = static_cast<double>(whole[static_cast<std::size_t>(2 * (at + shift) + i)]);
        const double d = static_cast<double>(got[static_cast<std::size_t>(i)]) - w;
        error += d * d;
        signal += w * w;
    }
    return std::sqrt(error / signal);
}

enum class Reader { Ffmpeg, Libsndfile };

struct CodedCase {
    const char* name;
    const char* extension;
    const char* codec;
    const char* layout;  // "stereo", or "5.1" (every channel a sweep of its own)
    Reader reader;
    // How far the samples after a seek may differ from a decode from the
    // start, relative to the signal: a lossy decoder started afresh (after
    // its pre-roll) rounds a little differently.
    double tolerance;
    int sampleRate = 44100;
    // The encoder's bit rate ("8k"); empty for its default.
    const char* bitRate = "";
};

void PrintTo(const CodedCase& c, std::ostream* out) {
    *out << c.name;
}

class CodedSeek : public ::testing::TestWithParam<CodedCase> {};

// A seek lands on its frame: the samples from the frame sought on match
// those of a decode from the start at the same frames, and match them far
// worse one frame off either way.
TEST_P(CodedSeek, LandsOnItsFrameWithTheSameMix) {
    const CodedCase& c = GetParam();
    ScratchFolder folder;
    // Sweeps, so that a sample out of its place differs from the one that
    // belongs there; 44.1 kHz, which Opus takes as 48 kHz, unless the case
    // says otherwise.
    const std::string sweep = "0.3*sin(2*PI*(150+260*t)*t)|0.3*sin(2*PI*(420+170*t)*t)";
    const std::string sweeps = sweep +
                               "|0.3*sin(2*PI*(90+40*t)*t)|0.3*sin(2*PI*(30+5*t)*t)"
                               "|0.3*sin(2*PI*(700+90*t)*t)|0.3*sin(2*PI*(1100+60*t)*t)";
    const fs::path file = folder.path() / (std::string("sweep") + c.extension);
    const std::string source =
        "aevalsrc=" + (std::string(c.layout) == "5.1" ? sweeps + ":c=5.1" : sweep) +
        ":d=10:s=" + std::to_string(c.sampleRate);
    std::vector<std::string> encode{"-f", "lavfi", "-i", source, "-c:a", c.codec};
    if (*c.bitRate != '\0') {
        encode.insert(encode.end(), {"-b:a", c.bitRate});
    }
    encode.push_back("file:" + file.string());
    ASSERT_TRUE(morvane::testing::RunFfmpeg(encode));
    const auto open = [&]() -> std::unique_ptr<Decoder> {
        if (c.reader == Reader::Libsndfile) {
            return OpenWithSndfile(file, DecodeLimits{}).decoder;
        }
        return OpenWithFfmpeg(file, DecodeLimits{});
    };
    AudioStream first(open());
    const std::vector<float> whole = ReadToEnd(first);
    const auto wholeFrames = static_cast<std::int64_t>(whole.size() / 2);
    ASSERT_GT(wholeFrames, 9 * kAnalysisRate);

    constexpr std::int64_t kCompared = 4096;
    AudioStream stream(open());
    // Forward, back, forward again, to frames on no packet's boundary.
    for (const std::int64_t frame :
         {std::int64_t{145530}, std::int64_t{44541}, std::int64_t{288547}}) {
        ASSERT_TRUE(stream.SeekTo(frame)) << frame;
        EXPECT_EQ(stream.delivered(), frame);
        std::vector<float> got;
        while (static_cast<std::int64_t>(got.size()) < 2 * kCompared) {
            const std::span<const float> block = stream.Next();
            ASSERT_FALSE(block.empty()) << frame;
            got.insert(got.end(), block.begin(), block.end());
        }
        const double here = RelativeError(got, whole, frame, 0, kCompared, 0);
        EXPECT_LT(here, c.tolerance) << "seek to " << frame;
        for (const std::int64_t shift : {-1, 1}) {
            EXPECT_GT(RelativeError(got, whole, frame, 0, kCompared, shift), 10 * here)
                << "seek to " << frame << " matches frame " << frame + shift << " better";
        }
    }
    // From the last seek on to the end: the same end, and no damage.
    const std::int64_t last = stream.delivered();
    ReadToEnd(stream);
    EXPECT_NEAR(static_cast<double>(stream.delivered()), static_cast<double>(wholeFrames), 1.0)
        << "after the seek to " << last;
    EXPECT_EQ(stream.damage(), "");
    EXPECT_EQ(stream.earlyEnd(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CodedSeek,
    ::testing::Values(
        CodedCase{"FfmpegWav", ".wav", "pcm_s16le", "stereo", Reader::Ffmpeg, 1e-6},
        CodedCase{"FfmpegFlac", ".flac", "flac", "stereo", Reader::Ffmpeg, 1e-6},
        CodedCase{"FfmpegFlac51", ".flac", "flac", "5.1", Reader::Ffmpeg, 1e-6},
        CodedCase{"FfmpegVorbis", ".ogg", "libvorbis", "stereo", Reader::Ffmpeg, 1e-6},
        CodedCase{"FfmpegOpus", ".opus", "libopus", "stereo", Reader::Ffmpeg, 2e-4},
        CodedCase{"FfmpegMp3", ".mp3", "libmp3lame", "stereo", Reader::Ffmpeg, 1e-6},
        // The bit reservoir of the smallest frames reaches some 7 frames of
        // 72 ms back.
        CodedCase{"FfmpegMp3At8kbps", ".mp3", "libmp3lame", "stereo", Reader::Ffmpeg, 1e-6, 8000,
                  "8k"},
        CodedCase{"FfmpegAac", ".m4a", "aac", "stereo", Reader::Ffmpeg, 2e-5},
        CodedCase{"LibsndfileWav51", ".wav", "pcm_s16le", "5.1", Reader::Libsndfile, 1e-6},
        CodedCase{"LibsndfileFlac", ".flac", "flac", "stereo", Reader::Libsndfile, 1e-6},
        CodedCase{"LibsndfileVorbis", ".ogg", "libvorbis", "stereo", Reader::Libsndfile, 1e-6},
        CodedCase{"LibsndfileOpus", ".opus", "libopus", "stereo", Reader::Libsndfile, 1e-6},
        CodedCase{"LibsndfileMp3", ".mp3", "libmp3lame", "stereo", Reader::Libsndfile, 1e-6}),
    [](const ::testing::TestParamInfo<CodedCase>& param) { return param.param.name; });

// "damaged audio skipped at 5.944 s (0.104 s), kept as silence": where and
// how long, in seconds; {-1, -1} for anything else.
std::pair<double, double> OneStretch(const std::string& line) {
    double at = -1.0;
    double lost = -1.0;
    if (std::sscanf(line.c_str(), "damaged audio skipped at %lf s (%lf s), kept as silence", &at,
                    &lost) != 2) {
        return {-1.0, -1.0};
    }
    return {at, lost};
}

// A FLAC frame damaged at 6 s of 12: a seek over it is no damage of its
// own, the damage is told at its own time after a seek, and once however
// often a seek goes back over it.
TEST(DamagedSeek, TellsTheDamageAtItsTimeAndOnce) {
    ScratchFolder folder;
    const fs::path file = folder.path() / "damaged.flac";
    ASSERT_TRUE(morvane::testing::MakeSound(
        file, "aevalsrc=0.4*sin(2*PI*(200+300*t)*t)|0.3*sin(2*PI*(500+200*t)*t):d=12:s=44100",
        "flac"));
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekg(0, std::ios::end);
        const std::streamoff middle = bytes.tellg() / 2;
        bytes.seekg(middle);
        const char byte = static_cast<char>(bytes.get() ^ 0xFF);
        bytes.seekp(middle);
        bytes.put(byte);
    }
    const auto open = [&] { return AudioStream(OpenWithFfmpeg(file, DecodeLimits{})); };

    AudioStream first = open();
    const std::vector<float> whole = ReadToEnd(first);
    const auto [at, lost] = OneStretch(first.damage());
    ASSERT_GT(lost, 0.0) << first.damage();
    EXPECT_NEAR(at, 6.0, 1.5);

    // Sought to just after it, so that the decoder starts before it:
    // nothing skipped in what is handed out.
    AudioStream past = open();
    ASSERT_TRUE(past.SeekTo(static_cast<std::int64_t>((at + lost + 0.05) * kAnalysisRate)));
    ReadToEnd(past);
    EXPECT_EQ(past.damage(), "");

    // Sought before it, from the start and again from after it: told once,
    // where it is, and the sound after it where it belongs.
    AudioStream before = open();
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(before.SeekTo(2 * kAnalysisRate));
        const std::vector<float> rest = ReadToEnd(before);
        EXPECT_EQ(before.damage(), first.damage()) << "pass " << pass;
        ASSERT_EQ(rest.size() + 2 * 2 * kAnalysisRate, whole.size()) << "pass " << pass;
        const auto end = static_cast<std::int64_t>(rest.size() / 2);
        EXPECT_LT(RelativeError(rest, whole, 2 * kAnalysisRate, end - 2 * kAnalysisRate,
                                2 * kAnalysisRate, 0),
                  1e-6)
            << "pass " << pass;
    }
}

}  // namespace
}  // namespace morvane::host
