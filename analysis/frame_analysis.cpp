// FrameData from an AudioClip: positions, time stamps, waveform bytes and
// spectrum bytes. docs/host-contract.md states the same rules for users of
// the host; docs/audio-analysis.md shows how the spectrum scale was chosen.
#include "analysis/frame_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>

#include "analysis/frame_rounding.h"
#include "analysis/portable_fft.h"
#include "numeric/portable_math.h"
#include "numeric/truncate.h"

namespace morvane {

namespace {

constexpr int kWindow = MORVANE_WAVEFORM_SAMPLES;  // 512 samples per FFT and per waveform
constexpr int kBins = MORVANE_SPECTRUM_BINS;       // 256 bins kept of the 257 the FFT gives
// 20 / ln 10: decibels of amplitude per unit of natural logarithm.
constexpr double kDecibelsPerNaturalLogUnit = 8.685889638065035;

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

void ClipWindow(const AudioClip& clip, std::int64_t position, AnalysisWindow& out) {
    out.position = position;
    const std::array<const std::vector<float>*, 2> channels{&clip.left, &clip.right};
    const std::array<std::array<float, kWindow>*, 2> into{&out.left, &out.right};
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float>& from = *channels[c];
        const auto count = static_cast<std::int64_t>(from.size());
        for (int i = 0; i < kWindow; ++i) {
            const std::int64_t at = position - kWindow + i;
            (*into[c])[static_cast<std::size_t>(i)] =
                (at >= 0 && at < count) ? from[static_cast<std::size_t>(at)] : 0.0F;
        }
    }
}

struct FrameAnalyser::State {
    explicit State(const AnalysisOptions& analysisOptions) : options(analysisOptions) {
        double sum = 0.0;
        for (int i = 0; i < kWindow; ++i) {
            // Periodic Hann window: its samples sum to exactly kWindow / 2.
            // The portable cosine gives the same window on every platform.
            window[static_cast<std::size_t>(i)] =
                0.5 - 0.5 * Cosine(2.0 * 3.14159265358979323846 * i / kWindow);
            sum += window[static_cast<std::size_t>(i)];
        }
        windowSum = sum;
    }

    // Magnitudes of one channel's 512 samples, scaled so that a full-scale
    // sine centred on a bin gives 1.0 in that bin.
    void Magnitudes(const std::array<float, kWindow>& samples, std::array<double, kBins>& out) {
        for (std::size_t i = 0; i < kWindow; ++i) {
            const float sample = samples[i];
            const double value = std::isfinite(sample) ? static_cast<double>(sample) : 0.0;
            input[i] = value * window[i];
        }
        fft.transform(input.data(), output.data());
        const double scale = 2.0 / windowSum;
        for (int k = 0; k < kBins; ++k) {
            const std::complex<double>& bin = output[static_cast<std::size_t>(k)];
            // A square root of a sum of squares rather than std::hypot:
            // IEEE arithmetic alone, so every platform gives the same bits
            // (the values are far from overflow).
            out[static_cast<std::size_t>(k)] =
                std::sqrt(bin.real() * bin.real() + bin.imag() * bin.imag()) * scale;
        }
    }

    // Fills out from a window; `source` and `frames` say which audio it
    // came from, for the smoothing.
    void Analyse(const AnalysisWindow& samples, std::int64_t rate, const void* source,
                 std::int64_t frames, FrameParts parts, FrameData& out);

    // True when this frame follows the previous one closely enough for the
    // smoothing to carry on: same audio, later position, at most a second on.
    bool Continues(const void* source, std::int64_t frames, std::int64_t position,
                   std::int64_t rate) const {
        return hasPrevious && previousSource == source && previousFrames == frames &&
               position > previousPosition && position - previousPosition <= rate;
    }

    AnalysisOptions options;
    // A complex transform of the real samples: see portable_fft.h for why
    // not the header's real transform.
    PortableFft fft{kWindow, false};
    std::array<double, kWindow> window{};
    double windowSum = 0.0;
    std::array<std::complex<double>, kWindow> input{};
    std::array<std::complex<double>, kWindow> output{};
    std::array<std::array<double, kBins>, 2> magnitude{};
    std::array<std::array<double, kBins>, 2> smoothed{};
    AnalysisWindow clipWindow;  // the clip overload's copy of its samples
    bool hasPrevious = false;
    const void* previousSource = nullptr;
    std::int64_t previousFrames = 0;
    std::int64_t previousPosition = 0;
};

void FrameAnalyser::State::Analyse(const AnalysisWindow& samples, std::int64_t rate,
                                   const void* source, std::int64_t frames, FrameParts parts,
                                   FrameData& out) {
    const std::int64_t position = samples.position;
    // Milliseconds of the position, rounded to nearest; the field wraps
    // modulo 2^32 as an unsigned clock does.
    const std::int64_t distance = position < 0 ? -position : position;
    const std::int64_t milliseconds = distance <= std::numeric_limits<std::int64_t>::max() / 2000
                                          ? RoundedQuotient(distance * 1000, rate)
                                          : distance / rate * 1000;
    out.TimeStamp = static_cast<std::uint32_t>(position < 0 ? -milliseconds : milliseconds);

    const std::array<const std::array<float, kWindow>*, 2> channels{&samples.left, &samples.right};
    for (std::size_t c = 0; c < 2; ++c) {
        const std::array<float, kWindow>& channel = *channels[c];
        if (parts == FrameParts::Whole) {
            for (std::size_t i = 0; i < kWindow; ++i) {
                out.Waveform[c][i] = WaveformByte(channel[i], options.waveform);
            }
        } else {
            std::fill(std::begin(out.Waveform[c]), std::end(out.Waveform[c]),
                      WaveformByte(0.0F, options.waveform));
        }
        Magnitudes(channel, magnitude[c]);
    }

    const bool continues = Continues(source, frames, position, rate);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t k = 0; k < kBins; ++k) {
            const double value = magnitude[c][k] * options.gain;
            if (options.spectrum == SpectrumMapping::Linear) {
                out.Spectrum[c][k] = RoundToByte(value * kLinearSpectrumScale);
                continue;
            }
            // The browser analyser: it measures |X_k| / N, which for a Hann
            // window is a quarter of our full-scale-normalised magnitude,
            // keeps a per-frame running average of it and maps its decibels
            // from kMinDecibels (byte 0) to kMaxDecibels (byte 255).
            double& average = smoothed[c][k];
            const double analyserMagnitude = value * 0.25;
            average = continues ? kSmoothing * average + (1.0 - kSmoothing) * analyserMagnitude
                                : analyserMagnitude;
            // 20 log10 through the portable logarithm, the same on every
            // platform.
            const double decibels =
                average > 0.0 ? kDecibelsPerNaturalLogUnit * NaturalLog(average) : -1000.0;
            out.Spectrum[c][k] =
                FloorToByte(255.0 * (decibels - kMinDecibels) / (kMaxDecibels - kMinDecibels));
        }
    }

    hasPrevious = true;
    previousSource = source;
    previousFrames = frames;
    previousPosition = position;
}

FrameAnalyser::FrameAnalyser(const AnalysisOptions& options)
    : state_(std::make_unique<State>(options)) {}

FrameAnalyser::~FrameAnalyser() = default;

void FrameAnalyser::Analyse(const AudioClip& clip, std::int64_t position, FrameData& out,
                            FrameParts parts) {
    ClipWindow(clip, position, state_->clipWindow);
    const std::int64_t rate = clip.sampleRate > 0 ? clip.sampleRate : kAnalysisRate;
    state_->Analyse(state_->clipWindow, rate, &clip, clip.frames(), parts, out);
}

void FrameAnalyser::Analyse(const AnalysisWindow& window, int sampleRate, FrameData& out,
                            FrameParts parts) {
    // Windows have no clip to tell them apart: one window follows another.
    static constexpr char kWindows = 0;
    state_->Analyse(window, sampleRate > 0 ? sampleRate : kAnalysisRate, &kWindows, 0, parts, out);
}

}  // namespace morvane
