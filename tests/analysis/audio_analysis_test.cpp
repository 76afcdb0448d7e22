// FramePosition and FrameAnalyser against signals whose bytes are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <tuple>
#include <vector>

#include "analysis/audio_clip.h"
#include "analysis/frame_analysis.h"

namespace morvane {
namespace {

// Checks how a video frame number becomes a sample position and what record the analyser writes at
// such a position, using synthetic clips whose results can be worked out by hand. SilentClip and
// BinSine build the input, the Analyse helper runs it through a new FrameAnalyser, and the tests
// compare the returned Waveform and Spectrum bytes with computed values. A position is the
// exclusive end of the 512 samples examined, so position 4096 covers samples 3584 to 4095. Because
// the helper starts without history, tests that depend on earlier frames or on the record's
// previous contents hold their own analysers and call them in a set order.
constexpr double kPi = 3.14159265358979323846;

// Gives both channels the same length. frames must not be negative, since the cast to size_t would
// turn -1 into an enormous length.
AudioClip SilentClip(std::int64_t frames) {
    AudioClip clip;
    clip.left.assign(static_cast<std::size_t>(frames), 0.0F);
    clip.right.assign(static_cast<std::size_t>(frames), 0.0F);
    return clip;
}

// A sine at the centre frequency of one FFT bin, in one channel only.
AudioClip BinSine(int bin, double amplitude, int channel, std::int64_t frames = 8192) {
    AudioClip clip = SilentClip(frames);
    std::vector<float>& samples = channel == 0 ? clip.left : clip.right;
    // The rate cancels out of the phase, leaving bin / 512 cycles per sample. Any 512 consecutive
    // samples therefore hold exactly `bin` whole cycles, and the magnitudes do not depend on the
    // position at which a test analyses the clip.
    const double frequency = bin * static_cast<double>(kAnalysisRate) / 512.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / kAnalysisRate));
    }
    return clip;
}

FrameData Analyse(const AudioClip& clip, std::int64_t position,
                  const AnalysisOptions& options = {}) {
    // A new analyser for each call keeps smoothing in decibel mode from carrying over between
    // calls, so the result depends on the arguments alone.
    FrameAnalyser analyser(options);
    FrameData data{};
    analyser.Analyse(clip, position, data);
    return data;
}

struct PositionCase {
    std::int64_t frame;
    double fps;
    int rate;
    std::int64_t expected;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// PositionCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << "frame " << c.frame << " at " << c.fps << " fps, " << c.rate << " Hz";
}

class FramePositionTable : public ::testing::TestWithParam<PositionCase> {};

TEST_P(FramePositionTable, RoundsToNearestSample) {
    const PositionCase& c = GetParam();
    EXPECT_EQ(FramePosition(c.frame, c.fps, c.rate), c.expected);
}

// Expected values are frame * rate / fps rounded to the nearest sample, with halves going up: 1 *
// 44100 / 24 = 1837.5 gives 1838.
INSTANTIATE_TEST_SUITE_P(
    FramePosition, FramePositionTable,
    ::testing::Values(PositionCase{0, 60.0, 44100, 0}, PositionCase{1, 60.0, 44100, 735},
                      PositionCase{1, 24.0, 44100, 1838},  // 1837.5 rounds up
                      PositionCase{3, 7.0, 44100, 18900},  // 18900 exactly
                      PositionCase{1, 7.0, 44100, 6300},
                      PositionCase{2, 7.0, 48000, 13714},              // 13714.28...
                      PositionCase{1, 30000.0 / 1001.0, 44100, 1471},  // 1471.47
                      PositionCase{1, 60000.0 / 1001.0, 44100, 736},   // 735.735
                      // Four hours at 59.94: 635039364.96 samples.
                      PositionCase{863136, 60000.0 / 1001.0, 44100, 635039365},
                      PositionCase{1, 25.5, 44100, 1729}));  // 1729.41, non-integral rate

// 44100 / 60 = 735 and 48000 / 25 = 1920 are whole, so the result must be exact at any frame. Near
// the end of the loop 735 * n passes 7.3 * 10^9, which also catches a product or result held in 32
// bits.
TEST(FramePosition, WholeRatesNeverDrift) {
    for (std::int64_t n = 0; n < 10'000'000; n += 9973) {
        ASSERT_EQ(FramePosition(n, 60.0, 44100), 735 * n) << n;
        ASSERT_EQ(FramePosition(n, 25.0, 48000), 1920 * n) << n;
    }
}

TEST(FramePosition, RejectsNegativeFramesAndRatesThatAreNotPositive) {
    EXPECT_THROW(FramePosition(1, 0.0, 44100), std::invalid_argument);
    EXPECT_THROW(FramePosition(1, -30.0, 44100), std::invalid_argument);
    // NaN needs its own case because every ordered comparison with it is false: a check written as
    // fps <= 0 would let it through.
    EXPECT_THROW(FramePosition(1, std::nan(""), 44100), std::invalid_argument);
    EXPECT_THROW(FramePosition(1, 30.0, 0), std::invalid_argument);
    EXPECT_THROW(FramePosition(-1, 30.0, 44100), std::invalid_argument);
}

// Milliseconds are rounded to nearest, which samples 22 and 23 pin down from both sides of one
// half. Position 44100 lies far past the 1000-sample clip, so the stamp must follow the position
// and not the clip's length.
TEST(FrameAnalyser, TimeStampIsThePositionInMilliseconds) {
    const AudioClip clip = SilentClip(1000);
    EXPECT_EQ(Analyse(clip, 0).TimeStamp, 0U);
    EXPECT_EQ(Analyse(clip, 22).TimeStamp, 0U);  // 0.499 ms
    EXPECT_EQ(Analyse(clip, 23).TimeStamp, 1U);  // 0.522 ms
    EXPECT_EQ(Analyse(clip, 44100).TimeStamp, 1000U);
    // Frame 90 at 60 fps is 1.5 s in: a quarter turn of the curves' drift.
    EXPECT_EQ(Analyse(clip, FramePosition(90, 60.0, kAnalysisRate)).TimeStamp, 1500U);
}

struct SineCase {
    int bin;
    int channel;
};

void PrintTo(const SineCase& c, std::ostream* out) {
    *out << "bin " << c.bin << " channel " << c.channel;
}

class SineLightsItsBin : public ::testing::TestWithParam<SineCase> {};

TEST_P(SineLightsItsBin, InItsChannelOnly) {
    const SineCase& c = GetParam();
    // The amplitude has to keep the scaled peak within a byte, or clamping at 255 would break the
    // comparison with expected below.
    const double amplitude = 0.05;
    const AudioClip clip = BinSine(c.bin, amplitude, c.channel);
    const FrameData data = Analyse(clip, 4096);

    const std::uint8_t* lit = data.Spectrum[c.channel];
    const std::uint8_t* dark = data.Spectrum[1 - c.channel];
    const auto peak = std::max_element(lit, lit + 256) - lit;
    EXPECT_EQ(peak, c.bin);
    // A full-scale bin-centred sine has magnitude 1; the Hann window puts
    // half of it into each neighbour.
    const double expected = amplitude * kLinearSpectrumScale;
    EXPECT_NEAR(lit[c.bin], expected, 1.0);
    EXPECT_NEAR(lit[c.bin - 1], expected / 2.0, 1.0);
    EXPECT_NEAR(lit[c.bin + 1], expected / 2.0, 1.0);
    // With whole cycles in the window, a Hann-weighted sine occupies only its own bin and the two
    // beside it. What rounding leaves elsewhere is far below one byte step, so these bins can be
    // compared with 0 exactly.
    for (int k = 0; k < 256; ++k) {
        if (std::abs(k - c.bin) > 1) {
            EXPECT_EQ(lit[k], 0) << "bin " << k;
        }
        EXPECT_EQ(dark[k], 0) << "bin " << k;
    }
}

// Bins must stay within 1 to 254, because the test reads the neighbours on both sides and the
// spectrum has bins 0 to 255.
INSTANTIATE_TEST_SUITE_P(FrameAnalyser, SineLightsItsBin,
                         ::testing::Values(SineCase{5, 0}, SineCase{40, 0}, SineCase{40, 1},
                                           SineCase{77, 1}, SineCase{150, 0}, SineCase{254, 1}));

TEST(FrameAnalyser, GainScalesTheSpectrum) {
    const AudioClip clip = BinSine(64, 0.02, 0);
    const FrameData plain = Analyse(clip, 4096);
    const FrameData doubled =
        Analyse(clip, 4096, {WaveformBytes::TwosComplement, SpectrumMapping::Linear, 2.0});
    // Each byte has already lost its fraction, so doubling the plain one can be off by 1: a level
    // of 25.3 is stored as 25, its double 50.6 as 50 or 51.
    EXPECT_NEAR(doubled.Spectrum[0][64], 2.0 * plain.Spectrum[0][64], 1.0);
    // Keeps the comparison above from passing on two empty spectra.
    EXPECT_GT(plain.Spectrum[0][64], 20);
}

// A level above 255 must saturate; plain narrowing to a byte would wrap it to some smaller value.
TEST(FrameAnalyser, LoudSineClampsAt255) {
    const FrameData data = Analyse(BinSine(100, 1.0, 1), 4096);
    EXPECT_EQ(data.Spectrum[1][100], 255);
}

struct ConventionCase {
    WaveformBytes convention;
    std::uint8_t silence;
};

void PrintTo(const ConventionCase& c, std::ostream* out) {
    *out << (c.convention == WaveformBytes::Offset ? "offset" : "twos complement");
}

class SilenceBytes : public ::testing::TestWithParam<ConventionCase> {};

// The convention moves only the waveform's zero point, so the spectrum of silence is 0 under both.
TEST_P(SilenceBytes, AreTheConventionsSilentValue) {
    const ConventionCase& c = GetParam();
    const FrameData data =
        Analyse(SilentClip(5000), 3000, {c.convention, SpectrumMapping::Linear, 1.0});
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 512; ++i) {
            ASSERT_EQ(data.Waveform[ch][i], c.silence) << ch << " " << i;
        }
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(data.Spectrum[ch][k], 0) << ch << " " << k;
        }
    }
}

// Before the start and after the end the clip reads as silence: a DC clip
// of 0.5 (byte value 64) shows how many of the 512 samples are real.
TEST_P(SilenceBytes, PadBeforeTheStartAndAfterTheEnd) {
    const ConventionCase& c = GetParam();
    AudioClip clip;
    clip.left.assign(1000, 0.5F);
    clip.right.assign(1000, -0.5F);
    const AnalysisOptions options{c.convention, SpectrumMapping::Linear, 1.0};
    // The sums are formed in int and the cast reduces them modulo 256. For two's complement, 0 -
    // 64 becomes 192, the byte of -64; for offset, 128 - 64 stays 64.
    const auto expectedLeft = static_cast<std::uint8_t>(c.silence + 64);
    const auto expectedRight = static_cast<std::uint8_t>(c.silence - 64);

    // Waveform[i] is sample position - 512 + i, so sample 0 appears at i = 412.
    const FrameData start = Analyse(clip, 100, options);  // samples -412..99
    for (int i = 0; i < 512; ++i) {
        const bool real = i >= 412;
        ASSERT_EQ(start.Waveform[0][i], real ? expectedLeft : c.silence) << i;
        ASSERT_EQ(start.Waveform[1][i], real ? expectedRight : c.silence) << i;
    }
    // The clip's last sample, 999, falls at i = 311; from i = 312 on the window is padding.
    const FrameData end = Analyse(clip, 1200, options);  // samples 688..1199
    for (int i = 0; i < 512; ++i) {
        const bool real = 688 + i < 1000;
        ASSERT_EQ(end.Waveform[0][i], real ? expectedLeft : c.silence) << i;
    }
    // The window ends just before its position, so at 0 it covers samples -512 to -1 and does not
    // yet include sample 0.
    const FrameData before = Analyse(clip, 0, options);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(before.Waveform[0][i], c.silence) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameAnalyser, SilenceBytes,
                         ::testing::Values(ConventionCase{WaveformBytes::TwosComplement, 0},
                                           ConventionCase{WaveformBytes::Offset, 128}));

// Both bytes encode the same signed value, and offset equals twos + 128 modulo 256: -47 is 209 in
// one and 81 in the other.
struct SampleCase {
    float sample;
    std::uint8_t twos;
    std::uint8_t offset;
};

void PrintTo(const SampleCase& c, std::ostream* out) {
    *out << "sample " << c.sample;
}

class WaveformByteTable : public ::testing::TestWithParam<SampleCase> {};

TEST_P(WaveformByteTable, StoresTheSigned8BitValue) {
    const SampleCase& c = GetParam();
    AudioClip clip = SilentClip(512);
    // In a 512-sample clip analysed at 512, the last sample lands in Waveform byte 511, the one
    // checked below.
    clip.left.back() = c.sample;
    clip.right.back() = -c.sample;
    const FrameData twos = Analyse(clip, 512);
    const FrameData offset =
        Analyse(clip, 512, {WaveformBytes::Offset, SpectrumMapping::Linear, 1.0});
    EXPECT_EQ(twos.Waveform[0][511], c.twos);
    EXPECT_EQ(offset.Waveform[0][511], c.offset);
    // Negating the sample negates the signed value, except at the clamp and
    // at halves, which both round up.
    const double scaled = static_cast<double>(c.sample) * 128.0;
    // Subtracting the floor gives 0.5 for negative halves too: -47.5 - (-48). Halves are left out
    // because 47.5 is stored as 48 but -47.5 as -47, so the two bytes are not negatives of each
    // other. The division by 128 in the table is exact in float, which makes the equality test
    // reliable.
    const bool half = scaled - std::floor(scaled) == 0.5;
    if (c.sample > -1.0F && c.sample < 1.0F && !half) {
        EXPECT_EQ(twos.Waveform[1][511], static_cast<std::uint8_t>(-c.twos));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameAnalyser, WaveformByteTable,
    ::testing::Values(SampleCase{0.0F, 0, 128}, SampleCase{0.5F, 64, 192},
                      SampleCase{-0.5F, 192, 64}, SampleCase{1.0F / 128.0F, 1, 129},
                      SampleCase{-1.0F / 128.0F, 255, 127},
                      SampleCase{0.003F, 0, 128},  // rounds to 0
                      // Halves round up, towards +infinity.
                      SampleCase{47.5F / 128.0F, 48, 176}, SampleCase{-47.5F / 128.0F, 209, 81},
                      SampleCase{1.0F, 127, 255},                             // clamped
                      SampleCase{-1.0F, 128, 0}, SampleCase{3.0F, 127, 255},  // out of range
                      SampleCase{-7.0F, 128, 0}));

// A single NaN reaching the transform would spread to all bins, so the samples must be replaced
// before it as well as in the waveform.
TEST(FrameAnalyser, NanSamplesAreSilence) {
    AudioClip clip = SilentClip(600);
    std::fill(clip.left.begin(), clip.left.end(), std::nanf(""));
    const FrameData data = Analyse(clip, 600);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(data.Waveform[0][i], 0) << i;
    }
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(data.Spectrum[0][k], 0) << k;
    }
}

TEST(FrameAnalyser, DecibelsMapTheAnalyserRange) {
    const AnalysisOptions options{WaveformBytes::TwosComplement, SpectrumMapping::Decibels, 1.0};
    for (const double amplitude : {0.5, 0.05, 0.002}) {
        const FrameData data = Analyse(BinSine(48, amplitude, 0), 4096, options);
        // |X| / N of a bin-centred sine under a Hann window is amplitude / 4.
        const double decibels = 20.0 * std::log10(amplitude / 4.0);
        // An amplitude of 0.05 gives 20 * log10(0.0125), about -38.1 dB, which is then placed
        // linearly between the two limits. Levels outside them are pinned to 0 or 255 by the clamp
        // below.
        const double expected = 255.0 * (decibels - kMinDecibels) / (kMaxDecibels - kMinDecibels);
        EXPECT_NEAR(data.Spectrum[0][48], std::clamp(expected, 0.0, 255.0), 1.0) << amplitude;
        // The silent channel has magnitude 0, whose logarithm is minus infinity; it must still
        // come out as byte 0.
        EXPECT_EQ(data.Spectrum[1][48], 0);
    }
}

TEST(FrameAnalyser, DecibelsSmoothOverFramesInOrder) {
    // Silence for the first 8192 samples, then a tone.
    AudioClip clip = BinSine(48, 0.05, 0, 20000);
    // Position 8192 sees samples 7680 to 8191, all silent. One frame of 735 samples later the
    // window is 8415 to 8926, all tone; a hop shorter than 512 would leave a mixture of both.
    std::fill_n(clip.left.begin(), 8192, 0.0F);
    const AnalysisOptions options{WaveformBytes::TwosComplement, SpectrumMapping::Decibels, 1.0};

    FrameAnalyser analyser(options);
    FrameData data{};
    analyser.Analyse(clip, 8192, data);  // still silent
    EXPECT_EQ(data.Spectrum[0][48], 0);
    analyser.Analyse(clip, 8192 + 735, data);  // tone fills the window
    // Copied out because the next call overwrites data.
    const std::uint8_t firstLoud = data.Spectrum[0][48];
    analyser.Analyse(clip, 8192 + 2 * 735, data);
    const std::uint8_t secondLoud = data.Spectrum[0][48];

    // The same position without history gives the full level, which shows that the lower bytes
    // above come from the earlier frames.
    const FrameData unsmoothed = Analyse(clip, 8192 + 2 * 735, options);
    // The average starts at silence and climbs by 20% of the rest per frame.
    const double level = 20.0 * std::log10(0.05 / 4.0);
    const auto byteOf = [](double decibels) {
        return std::floor(255.0 * (decibels - kMinDecibels) / (kMaxDecibels - kMinDecibels));
    };
    // The averaging acts on magnitudes, before the logarithm. From silence the first loud frame
    // reaches 0.2 of the tone, about 14 dB below it; the second reaches 0.2 + 0.8 * 0.2 = 0.36,
    // about 8.9 dB below.
    EXPECT_NEAR(firstLoud, byteOf(level + 20.0 * std::log10(0.2)), 1.0);
    EXPECT_NEAR(secondLoud, byteOf(level + 20.0 * std::log10(0.36)), 1.0);
    EXPECT_NEAR(unsmoothed.Spectrum[0][48], byteOf(level), 1.0);

    // A jump backwards restarts the average from the frame itself.
    analyser.Analyse(clip, 8192 + 735, data);
    EXPECT_NEAR(data.Spectrum[0][48], byteOf(level), 1.0);
}

// Two records filled with different junk must come out identical.
TEST(FrameAnalyser, WritesEveryByteOfTheRecord) {
    const AudioClip clip = BinSine(33, 0.3, 1, 700);
    for (const SpectrumMapping mapping : {SpectrumMapping::Linear, SpectrumMapping::Decibels}) {
        FrameData first{};
        FrameData second{};
        // Filling through unsigned char also covers any padding. A byte that Analyse left alone
        // would stay 0x00 in one record and 0xFF in the other, and memcmp would find it.
        std::fill_n(reinterpret_cast<unsigned char*>(&first), sizeof first, 0x00);
        std::fill_n(reinterpret_cast<unsigned char*>(&second), sizeof second, 0xFF);
        // Separate analysers give both calls the same empty history, so smoothing cannot be the
        // cause of a difference.
        FrameAnalyser one({WaveformBytes::Offset, mapping, 1.0});
        FrameAnalyser two({WaveformBytes::Offset, mapping, 1.0});
        one.Analyse(clip, 650, first);
        two.Analyse(clip, 650, second);
        EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    }
}

}  // namespace
}  // namespace morvane
