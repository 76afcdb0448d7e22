// FrameData from an AudioClip: positions, time stamps, waveform bytes and
// spectrum bytes. docs/host-contract.md states the same rules for users of
// the host; docs/audio-analysis.md shows how the spectrum scale was chosen.
#include "host/audio/frame_analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "numeric/truncate.h"

namespace morvane::host {

namespace {

constexpr int kWindow = MORVANE_WAVEFORM_SAMPLES;  // 512 samples per FFT and per waveform
constexpr int kBins = MORVANE_SPECTRUM_BINS;       // 256 bins kept of the 257 the FFT gives

// Rounds a non-negative quotient num / den (den > 0) to the nearest integer,
// halves upwards, in integer arithmetic.
constexpr std::int64_t RoundedQuotient(std::int64_t num, std::int64_t den) {
    return (num / den) + ((num % den) * 2 >= den ? 1 : 0);
}

// Rounds to the nearest 64-bit integer (halves away from zero),
// saturating outside the range and giving 0 for NaN, in the spirit of
// TruncateToInt32.
std::int64_t RoundToInt64(long double value) {
    constexpr long double kLimit = 9.2233720368547758e18L;  // 2^63
    if (!(value > -kLimit && value < kLimit)) {
        if (value >= kLimit) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (value <= -kLimit) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return 0;
    }
    return std::llround(value);
}

// A frame rate that is a whole number, or a whole number over 1001 (the
// 29.97 and 59.94 families), as numerator / denominator; {0, 0} otherwise.
struct RationalRate {
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;
};

RationalRate ExactFrameRate(double framesPerSecond) {
    for (const std::int64_t denominator : {std::int64_t{1}, std::int64_t{1001}}) {
        const double scaled = framesPerSecond * static_cast<double>(denominator);
        const double whole = std::nearbyint(scaled);
        if (whole >= 1.0 && whole <= 1e9 && std::fabs(scaled - whole) <= 1e-9 * whole) {
            return {static_cast<std::int64_t>(TruncateToInt32(whole)), denominator};
        }
    }
    return {};
}

// The signed 8-bit value of a sample: floor(sample * 128 + 0.5), so halves
// round up (-47.5 gives -47), clamped to -128..127; NaN counts as silence.
int SignedSampleByte(float sample) {
    const int value = TruncateToInt32(std::floor(static_cast<double>(sample) * 128.0 + 0.5));
    return std::clamp(value, -128, 127);
}

std::uint8_t WaveformByte(float sample, WaveformBytes convention) {
    const int value = SignedSampleByte(sample);
    if (convention == WaveformBytes::Offset) {
        return static_cast<std::uint8_t>(value + 128);
    }
    // Two's complement: the bit pattern of the signed byte.
    return static_cast<std::uint8_t>(value & 0xFF);
}

// value rounded to the nearest integer, clamped to 0..255.
std::uint8_t RoundToByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(TruncateToInt32(std::floor(value + 0.5)), 0, 255));
}

// value rounded down, clamped to 0..255, as the browser analyser does.
std::uint8_t FloorToByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(TruncateToInt32(std::floor(value)), 0, 255));
}

}  // namespace

std::int64_t FramePosition(std::int64_t frameIndex, double framesPerSecond, int sampleRate) {
    if (frameIndex < 0 || !(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond) ||
        sampleRate <= 0) {
        throw std::invalid_argument(
            "frame index must not be negative; frame rate and sample rate must be positive");
    }
    const RationalRate rate = ExactFrameRate(framesPerSecond);
    // frameIndex * sampleRate * denominator, doubled for the rounding, must fit.
    const std::int64_t perFrame = static_cast<std::int64_t>(sampleRate) * rate.denominator;
    if (rate.numerator > 0 &&
        frameIndex <= std::numeric_limits<std::int64_t>::max() / 2 / perFrame) {
        return RoundedQuotient(frameIndex * perFrame, rate.numerator);
    }
    return RoundToInt64(static_cast<long double>(frameIndex) * sampleRate /
                        static_cast<long double>(framesPerSecond));
}

struct FrameAnalyser::State {
    explicit State(const AnalysisOptions& analysisOptions) : options(analysisOptions) {
        fft = kiss_fftr_alloc(kWindow, 0, nullptr, nullptr);
        if (fft == nullptr) {
            throw std::bad_alloc();
        }
        double sum = 0.0;
        for (int i = 0; i < kWindow; ++i) {
            // Periodic Hann window: its samples sum to exactly kWindow / 2.
            window[static_cast<std::size_t>(i)] =
                0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / kWindow);
            sum += window[static_cast<std::size_t>(i)];
        }
        windowSum = sum;
    }
    ~State() { kiss_fftr_free(fft); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Magnitudes of one channel's 512 samples ending at position, scaled so
    // that a full-scale sine centred on a bin gives 1.0 in that bin.
    void Magnitudes(const std::vector<float>& samples, std::int64_t position,
                    std::array<double, kBins>& out) {
        const auto count = static_cast<std::int64_t>(samples.size());
        for (int i = 0; i < kWindow; ++i) {
            const std::int64_t at = position - kWindow + i;
            const float sample =
                (at >= 0 && at < count) ? samples[static_cast<std::size_t>(at)] : 0.0F;
            const double value = std::isfinite(sample) ? static_cast<double>(sample) : 0.0;
            input[static_cast<std::size_t>(i)] =
                static_cast<kiss_fft_scalar>(value * window[static_cast<std::size_t>(i)]);
        }
        kiss_fftr(fft, input.data(), output.data());
        const double scale = 2.0 / windowSum;
        for (int k = 0; k < kBins; ++k) {
            const auto& bin = output[static_cast<std::size_t>(k)];
            out[static_cast<std::size_t>(k)] =
                std::hypot(static_cast<double>(bin.r), static_cast<double>(bin.i)) * scale;
        }
    }

    // True when this frame follows the previous one closely enough for the
    // smoothing to carry on: same clip, later position, at most a second on.
    bool Continues(const AudioClip& clip, std::int64_t position) const {
        return hasPrevious && previousClip == &clip && previousFrames == clip.frames() &&
               position > previousPosition && position - previousPosition <= clip.sampleRate;
    }

    AnalysisOptions options;
    kiss_fftr_cfg fft = nullptr;
    std::array<double, kWindow> window{};
    double windowSum = 0.0;
    std::array<kiss_fft_scalar, kWindow> input{};
    std::array<kiss_fft_cpx, kWindow / 2 + 1> output{};
    std::array<std::array<double, kBins>, 2> magnitude{};
    std::array<std::array<double, kBins>, 2> smoothed{};
    bool hasPrevious = false;
    const AudioClip* previousClip = nullptr;
    std::int64_t previousFrames = 0;
    std::int64_t previousPosition = 0;
};

FrameAnalyser::FrameAnalyser(const AnalysisOptions& options)
    : state_(std::make_unique<State>(options)) {}

FrameAnalyser::~FrameAnalyser() = default;

void FrameAnalyser::Analyse(const AudioClip& clip, std::int64_t position, FrameData& out) {
    State& state = *state_;
    const AnalysisOptions& options = state.options;
    const std::int64_t rate = clip.sampleRate > 0 ? clip.sampleRate : kAnalysisRate;

    // Milliseconds of the position, rounded to nearest; the field wraps
    // modulo 2^32 as an unsigned clock does.
    const std::int64_t magnitude = position < 0 ? -position : position;
    const std::int64_t milliseconds = magnitude <= std::numeric_limits<std::int64_t>::max() / 2000
                                          ? RoundedQuotient(magnitude * 1000, rate)
                                          : magnitude / rate * 1000;
    out.TimeStamp = static_cast<std::uint32_t>(position < 0 ? -milliseconds : milliseconds);

    const std::array<const std::vector<float>*, 2> channels{&clip.left, &clip.right};
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float>& samples = *channels[c];
        const auto count = static_cast<std::int64_t>(samples.size());
        for (int i = 0; i < kWindow; ++i) {
            const std::int64_t at = position - kWindow + i;
            const float sample =
                (at >= 0 && at < count) ? samples[static_cast<std::size_t>(at)] : 0.0F;
            out.Waveform[c][i] = WaveformByte(sample, options.waveform);
        }
        state.Magnitudes(samples, position, state.magnitude[c]);
    }

    const bool continues = state.Continues(clip, position);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t k = 0; k < kBins; ++k) {
            const double value = state.magnitude[c][k] * options.gain;
            if (options.spectrum == SpectrumMapping::Linear) {
                out.Spectrum[c][k] = RoundToByte(value * kLinearSpectrumScale);
                continue;
            }
            // The browser analyser: it measures |X_k| / N, which for a Hann
            // window is a quarter of our full-scale-normalised magnitude,
            // keeps a per-frame running average of it and maps its decibels
            // from kMinDecibels (byte 0) to kMaxDecibels (byte 255).
            double& average = state.smoothed[c][k];
            const double analyserMagnitude = value * 0.25;
            average = continues ? kSmoothing * average + (1.0 - kSmoothing) * analyserMagnitude
                                : analyserMagnitude;
            const double decibels = average > 0.0 ? 20.0 * std::log10(average) : -1000.0;
            out.Spectrum[c][k] =
                FloorToByte(255.0 * (decibels - kMinDecibels) / (kMaxDecibels - kMinDecibels));
        }
    }

    state.hasPrevious = true;
    state.previousClip = &clip;
    state.previousFrames = clip.frames();
    state.previousPosition = position;
}

}  // namespace morvane::host
