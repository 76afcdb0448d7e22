// StreamedAudio against the whole clip: the same samples, the same frame
// data, in bounded memory.
#include "host/audio/streamed_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/audio_clip.h"
#include "analysis/frame_analysis.h"
#include "host/audio/decode.h"
#include "host/audio/decoders.h"

namespace morvane::host {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Tones that come and go in the bands the module listens to, a different
// mix on each side, at the given rate.
AudioClip Music(double seconds, int rate) {
    AudioClip clip;
    clip.sampleRate = rate;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    clip.left.resize(frames);
    clip.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double swell = 0.5 + 0.5 * std::sin(2.0 * kPi * 0.7 * t);
        clip.left[i] = static_cast<float>(0.4 * swell * std::sin(2.0 * kPi * 3445.0 * t));
        clip.right[i] = static_cast<float>(0.3 * (1.0 - swell) * std::sin(2.0 * kPi * 6890.0 * t) +
                                           0.1 * std::sin(2.0 * kPi * 220.0 * t));
    }
    return clip;
}

bool SameBytes(const FrameData& a, const FrameData& b) {
    return std::memcmp(&a, &b, sizeof(FrameData)) == 0;
}

class StreamedAnalysis : public ::testing::TestWithParam<SpectrumMapping> {};

// Frames from the stream's windows are bit for bit those of the whole clip,
// through the resampler and across the buffer's compactions, with the
// Decibels mapping's smoothing carried from frame to frame.
TEST_P(StreamedAnalysis, GivesTheBytesOfTheWholeClip) {
    const AudioClip source = Music(5.0, 48000);
    AudioStream whole(ClipDecoder(source));
    const AudioClip clip = ReadWhole(whole);
    StreamedAudio streamed(AudioStream(ClipDecoder(source)), false);

    AnalysisOptions options;
    options.spectrum = GetParam();
    FrameAnalyser fromClip(options);
    FrameAnalyser fromStream(options);
    FrameData expected{};
    FrameData got{};
    AnalysisWindow window;
    for (std::int64_t position = 0; position <= clip.frames() + 600; position += 735) {
        fromClip.Analyse(clip, position, expected);
        streamed.Window(position, window);
        fromStream.Analyse(window, streamed.sampleRate(), got);
        ASSERT_TRUE(SameBytes(expected, got)) << "position " << position;
    }
    EXPECT_TRUE(streamed.ended());
    EXPECT_EQ(streamed.decoded(), clip.frames());
}

INSTANTIATE_TEST_SUITE_P(Mappings, StreamedAnalysis,
                         ::testing::Values(SpectrumMapping::Linear, SpectrumMapping::Decibels),
                         [](const ::testing::TestParamInfo<SpectrumMapping>& param) {
                             return param.param == SpectrumMapping::Linear ? "Linear" : "Decibels";
                         });

// A call that draws nothing gets its own time stamp and spectra, the
// smoothing carries on through it, and its waveforms are silence in the
// run's convention.
TEST(FrameAnalyser, UnseenFramesKeepTheSpectrumAndSilenceTheWaveforms) {
    const AudioClip clip = Music(2.0, kAnalysisRate);
    for (const WaveformBytes convention : {WaveformBytes::TwosComplement, WaveformBytes::Offset}) {
        AnalysisOptions options;
        options.waveform = convention;
        options.spectrum = SpectrumMapping::Decibels;
        FrameAnalyser whole(options);
        FrameAnalyser unseen(options);
        AnalysisWindow window;
        FrameData expected{};
        FrameData got{};
        const std::uint8_t silence = convention == WaveformBytes::Offset ? 128 : 0;
        for (std::int64_t position = 735; position < clip.frames(); position += 735) {
            window.position = position;
            for (std::size_t i = 0; i < window.left.size(); ++i) {
                window.left[i] = clip.left[static_cast<std::size_t>(position) - 512 + i];
                window.right[i] = clip.right[static_cast<std::size_t>(position) - 512 + i];
            }
            whole.Analyse(window, kAnalysisRate, expected);
            // Every third frame drawn, as at 20 frames a second.
            const bool drawn = position % (3 * 735) == 0;
            unseen.Analyse(window, kAnalysisRate, got,
                           drawn ? FrameParts::Whole : FrameParts::Unseen);
            ASSERT_EQ(got.TimeStamp, expected.TimeStamp);
            ASSERT_EQ(std::memcmp(got.Spectrum, expected.Spectrum, sizeof(got.Spectrum)), 0)
                << "position " << position;
            if (drawn) {
                ASSERT_EQ(std::memcmp(got.Waveform, expected.Waveform, sizeof(got.Waveform)), 0);
            } else {
                ASSERT_EQ(std::count(&got.Waveform[0][0], &got.Waveform[0][0] + 1024, silence),
                          1024);
            }
        }
    }
}

// With both readers at work, as in a render, only the samples between them
// are held: a second or so, however long the audio.
TEST(StreamedAudio, HoldsOnlyWhatItsReadersStillNeed) {
    const AudioClip source = Music(60.0, kAnalysisRate);
    StreamedAudio streamed(AudioStream(ClipDecoder(source)), true);
    AnalysisWindow window;
    std::vector<float> track;
    std::int64_t mostHeld = 0;
    for (std::int64_t position = 0; position < source.frames(); position += 735) {
        streamed.Window(position, window);
        // The track reader keeps a little ahead of the frames.
        while (static_cast<std::int64_t>(track.size() / 2) < position + 8192) {
            const std::span<const float> taken = streamed.TakeTrack(4096);
            if (taken.empty()) {
                break;
            }
            track.insert(track.end(), taken.begin(), taken.end());
        }
        mostHeld = std::max(mostHeld, streamed.held());
    }
    for (std::span<const float> taken = streamed.TakeTrack(4096); !taken.empty();
         taken = streamed.TakeTrack(4096)) {
        track.insert(track.end(), taken.begin(), taken.end());
    }
    EXPECT_LT(mostHeld, 3 * kAnalysisRate);
    // The track has every sample once, in order.
    ASSERT_EQ(track.size(), 2 * source.left.size());
    for (std::size_t i = 0; i < source.left.size(); ++i) {
        ASSERT_EQ(track[2 * i], source.left[i]) << i;
        ASSERT_EQ(track[2 * i + 1], source.right[i]) << i;
    }
}

TEST(StreamedAudio, WindowsPastTheEndAndBeforeTheStartAreSilent) {
    AudioClip source;
    source.left = {0.5F, 0.25F};
    source.right = {-0.5F, -0.25F};
    StreamedAudio streamed(AudioStream(ClipDecoder(source)), false);
    // The stream holds its first samples from the start, not handed out yet.
    EXPECT_FALSE(streamed.ended());
    EXPECT_EQ(streamed.decoded(), 0);
    AnalysisWindow window;
    streamed.Window(3, window);
    EXPECT_TRUE(streamed.ended());
    EXPECT_EQ(streamed.decoded(), 2);
    EXPECT_EQ(window.left[509], 0.5F);
    EXPECT_EQ(window.left[510], 0.25F);
    EXPECT_EQ(window.left[511], 0.0F);
    EXPECT_EQ(window.right[510], -0.25F);
    EXPECT_EQ(std::count(window.left.begin(), window.left.end(), 0.0F), 510);
}

}  // namespace
}  // namespace morvane::host
