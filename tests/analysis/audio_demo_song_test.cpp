// The built-in demo piece: length, determinism, stereo and dynamics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "numeric/truncate.h"

namespace morvane {
namespace {

// Root mean square of the samples from fromSeconds up to, but not including, toSeconds. Nothing
// checks the range: it must lie within the samples, and it must not be empty, or the division by
// to - from is by zero.
double Rms(const std::vector<float>& samples, double fromSeconds, double toSeconds) {
    const auto from = static_cast<std::size_t>(TruncateToInt32(fromSeconds * kAnalysisRate));
    const auto to = static_cast<std::size_t>(TruncateToInt32(toSeconds * kAnalysisRate));
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The module's band sum: bins 32-47, 64-95 and 128-191.
int BandSum(const std::uint8_t* spectrum) {
    // At most 112 bins of 255 are added, 28560 in all, so an int is ample.
    int sum = 0;
    for (const auto& [first, count] : {std::pair{32, 16}, std::pair{64, 32}, std::pair{128, 64}}) {
        for (int k = first; k < first + count; ++k) {
            sum += spectrum[k];
        }
    }
    return sum;
}

TEST(DemoSong, IsTwentySecondsOfStereoAtTheAnalysisRate) {
    const AudioClip clip = SynthesizeDemoSong();
    EXPECT_EQ(clip.sampleRate, kAnalysisRate);
    EXPECT_EQ(clip.frames(), 20 * kAnalysisRate);
    EXPECT_EQ(clip.right.size(), clip.left.size());
}

// The vectors are compared sample by sample with no tolerance, so state carried from one call into
// the next would show.
TEST(DemoSong, IsTheSameOnEveryCall) {
    const AudioClip first = SynthesizeDemoSong();
    const AudioClip second = SynthesizeDemoSong();
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
}

TEST(DemoSong, StaysWithinFullScaleAndIsNotMono) {
    const AudioClip clip = SynthesizeDemoSong();
    double peak = 0.0;
    double difference = 0.0;
    for (std::size_t i = 0; i < clip.left.size(); ++i) {
        // This has to come before the peak: std::max would pass over a NaN and keep the old value.
        ASSERT_TRUE(std::isfinite(clip.left[i]) && std::isfinite(clip.right[i])) << i;
        peak = std::max({peak, std::fabs(static_cast<double>(clip.left[i])),
                         std::fabs(static_cast<double>(clip.right[i]))});
        // Absolute values are summed so that differences of opposite sign cannot cancel.
        difference +=
            std::fabs(static_cast<double>(clip.left[i]) - static_cast<double>(clip.right[i]));
    }
    EXPECT_LE(peak, 1.0);
    EXPECT_GT(peak, 0.5);
    EXPECT_GT(difference / static_cast<double>(clip.left.size()), 0.01);
}

TEST(DemoSong, HasAQuietIntroAndLoudPassages) {
    const AudioClip clip = SynthesizeDemoSong();
    const double intro = Rms(clip.left, 0.0, 4.0);
    // The four seconds between the two ranges count for neither.
    const double full = Rms(clip.left, 8.0, 16.0);
    EXPECT_GT(intro, 0.01);
    EXPECT_GT(full, 3.0 * intro);
    EXPECT_LT(Rms(clip.left, 19.99, 20.0), 0.01);  // faded out
}

// What the module turns and swells by: the band sums of the loud part must
// be well above those of the intro in both channels.
TEST(DemoSong, LoudPassagesRaiseTheBandSums) {
    const AudioClip clip = SynthesizeDemoSong();
    FrameAnalyser analyser;
    FrameData data{};
    double intro[2] = {0.0, 0.0};
    double full[2] = {0.0, 0.0};
    int introFrames = 0;
    int fullFrames = 0;
    for (std::int64_t n = 0; n < 20 * 60; ++n) {
        // Frames that fall in no bucket are analysed too, so the one analyser steps through the
        // piece in order without gaps.
        analyser.Analyse(clip, FramePosition(n, 60.0, kAnalysisRate), data);
        const double seconds = static_cast<double>(n) / 60.0;
        // At 60 frames a second the intro is frames 0 to 239 and the loud part 480 to 959; the
        // rest get a null bucket and are skipped.
        double* bucket =
            seconds < 4.0 ? intro : (seconds >= 8.0 && seconds < 16.0 ? full : nullptr);
        if (bucket == nullptr) {
            continue;
        }
        (seconds < 4.0 ? introFrames : fullFrames) += 1;
        bucket[0] += BandSum(data.Spectrum[0]);
        bucket[1] += BandSum(data.Spectrum[1]);
    }
    for (int c = 0; c < 2; ++c) {
        // The buckets hold 240 and 480 frames, so means are compared, not sums. The totals are
        // doubles, which keeps the divisions from truncating.
        EXPECT_GT(full[c] / fullFrames, 2.0 * intro[c] / introFrames) << "channel " << c;
    }
}

}  // namespace
}  // namespace morvane
