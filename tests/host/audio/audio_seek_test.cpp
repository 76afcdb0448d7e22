// AudioStream::SeekTo through each decoder that reads files: the samples
// after a seek are the file's own from the frame sought, whichever way and
// however far the seek goes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/audio/decoders.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;

// Frame f of the file: left (f % 4096) / 4096 - 1/2, right its negative;
// exact in 16-bit PCM, so every sample says where it lies.
float LeftAt(std::int64_t frame) {
    return static_cast<float>(frame % 4096) / 4096.0F - 0.5F;
}

constexpr std::int64_t kFrames = 10 * kAnalysisRate;

class AudioSeek : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-seek-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        SF_INFO info{};
        info.samplerate = kAnalysisRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        const fs::path file = folder_ / "ramp.wav";
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        std::vector<float> samples;
        for (std::int64_t f = 0; f < kFrames; ++f) {
            samples.push_back(LeftAt(f));
            samples.push_back(-LeftAt(f));
        }
        sf_writef_float(out, samples.data(), kFrames);
        sf_close(out);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file() const { return folder_ / "ramp.wav"; }
    fs::path folder_;
};

using OpenDecoder = std::function<std::unique_ptr<Decoder>()>;

void ExpectSeeksLandOnTheirFrames(const OpenDecoder& open) {
    AudioStream stream(open());
    for (const std::int64_t frame : {std::int64_t{300000}, std::int64_t{12345}, kFrames - 5000,
                                     std::int64_t{0}, std::int64_t{200001}}) {
        ASSERT_TRUE(stream.SeekTo(frame)) << frame;
        EXPECT_EQ(stream.delivered(), frame);
        const std::span<const float> samples = stream.Next();
        ASSERT_GE(samples.size(), 2u * 1000) << frame;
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
    ExpectSeeksLandOnTheirFrames([this] { return OpenWithSndfile(file(), DecodeLimits{}); });
}

TEST_F(AudioSeek, Ffmpeg) {
    ExpectSeeksLandOnTheirFrames([this] { return OpenWithFfmpeg(file()); });
}

TEST_F(AudioSeek, AClipInMemory) {
    ExpectSeeksLandOnTheirFrames([] {
        AudioClip clip;
        for (std::int64_t f = 0; f < kFrames; ++f) {
            clip.left.push_back(LeftAt(f));
            clip.right.push_back(-LeftAt(f));
        }
        return ClipDecoder(std::move(clip));
    });
}

}  // namespace
}  // namespace morvane::host
