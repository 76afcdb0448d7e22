// The host's turning of samples into FrameData, on arbitrary sample values
// (NaN, infinities, subnormals, huge values included), clip lengths,
// positions before, inside and past the clip, and every analysis option.
//
// Input: the options (waveform bytes, spectrum mapping, a gain that may be
// any double), the clip's rate, then up to kMaxPositions positions to
// analyse in turn, and the samples as raw 32-bit floats for both channels.
// Each waveform byte must be the rounded, clamped sample (NaN reads as 0),
// as the analyser's contract states; anything a sanitizer reports is a
// finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/frame_analysis.h"

namespace {

using morvane::AnalysisOptions;
using morvane::AudioClip;
using morvane::FrameAnalyser;
using morvane::SpectrumMapping;
using morvane::WaveformBytes;

constexpr int kMaxPositions = 8;
constexpr std::int64_t kPositionBound = std::int64_t{1} << 40;

// The contract: v = x * 128 rounded to nearest with halves rounding up (as
// everywhere in the host: -47.5 gives -47), clamped to -128..127; NaN is 0.
std::uint8_t ExpectedWaveformByte(float sample, WaveformBytes mode) {
    const double scaled = static_cast<double>(sample) * 128.0;
    double v = std::isnan(sample) ? 0.0 : std::ceil(scaled);
    if (v - scaled > 0.5) {
        v -= 1.0;  // nearer the integer below; an exact half stays up
    }
    v = v < -128.0 ? -128.0 : v > 127.0 ? 127.0 : v;
    const int value = static_cast<int>(v);
    return mode == WaveformBytes::Offset ? static_cast<std::uint8_t>(value + 128)
                                         : static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    AnalysisOptions options;
    options.waveform = input.ConsumeBool() ? WaveformBytes::Offset : WaveformBytes::TwosComplement;
    options.spectrum = input.ConsumeBool() ? SpectrumMapping::Decibels : SpectrumMapping::Linear;
    if (input.ConsumeBool()) {
        std::uint64_t bits = input.ConsumeIntegral<std::uint64_t>();
        std::memcpy(&options.gain, &bits, sizeof bits);
    }
    AudioClip clip;
    clip.sampleRate = input.ConsumeIntegralInRange<int>(1, 768000);
    std::vector<std::int64_t> positions;
    const int count = input.ConsumeIntegralInRange<int>(1, kMaxPositions);
    for (int i = 0; i < count; ++i) {
        positions.push_back(
            input.ConsumeIntegralInRange<std::int64_t>(-kPositionBound, kPositionBound));
    }
    const bool mono = input.ConsumeBool();
    const std::vector<std::uint8_t> raw = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::size_t floats = raw.size() / sizeof(float);
    std::vector<float> samples(floats);
    if (floats > 0) {
        std::memcpy(samples.data(), raw.data(), floats * sizeof(float));
    }
    const std::size_t half = mono ? floats : floats / 2;
    clip.left.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(half));
    clip.right = mono ? clip.left
                      : std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(half),
                                           samples.begin() + static_cast<std::ptrdiff_t>(2 * half));

    FrameAnalyser analyser(options);
    for (const std::int64_t position : positions) {
        FrameData out{};
        analyser.Analyse(clip, position, out);
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& channel = c == 0 ? clip.left : clip.right;
            for (int i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
                const std::int64_t at = position - MORVANE_WAVEFORM_SAMPLES + i;
                const float sample = at >= 0 && at < static_cast<std::int64_t>(channel.size())
                                         ? channel[static_cast<std::size_t>(at)]
                                         : 0.0F;
                if (out.Waveform[c][i] != ExpectedWaveformByte(sample, options.waveform)) {
                    std::fprintf(
                        stderr,
                        "channel %d sample %d (%a) at position %lld: byte %u, expected %u\n", c, i,
                        static_cast<double>(sample), static_cast<long long>(position),
                        out.Waveform[c][i], ExpectedWaveformByte(sample, options.waveform));
                    __builtin_trap();
                }
            }
        }
    }
    return 0;
}
