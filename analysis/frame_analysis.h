// Turning audio into the module's FrameData.
//
// Frame n of a run at F frames per second stands at sample position
// round(n * rate / F); everything is derived from that position, never from
// the wall clock. TimeStamp is the position in milliseconds. Waveform: the
// 512 samples of each channel that end at the position (zero before the
// start). Spectrum: 256 magnitude bytes per channel from a windowed
// 512-point real FFT, mapped to bytes as SpectrumMapping says.
//
// In detail (docs/host-contract.md says the same for users of the host):
// - "Ending at the position": the samples at indices position - 512 to
//   position - 1. Indices before 0 or past the clip's end read as silence.
// - TimeStamp: position * 1000 / rate rounded to the nearest millisecond,
//   stored modulo 2^32.
// - Waveform byte of a sample x: v = floor(x * 128 + 0.5), the nearest
//   integer with halves rounded up (47.5 gives 48, -47.5 gives -47),
//   clamped to -128..127 (NaN is 0). TwosComplement stores v's bit pattern
//   (v & 0xFF), Offset stores v + 128.
// - Spectrum: the same 512 samples times a periodic Hann window, a real FFT
//   (kissfft.hh in double precision, analysis/portable_fft.h), bins 0 to 255
//   (bin k is k * rate / 512 Hz). Each bin's magnitude m = 2|X_k| /
//   sum(window) is 1.0 for a full-scale sine centred on the bin; m is
//   multiplied by AnalysisOptions::gain and then mapped:
//     Linear:   byte = round(m * kLinearSpectrumScale), clamped to 0..255;
//     Decibels: a = m / 4 (|X_k| / N, the browser analyser's measure),
//               averaged over frames as s = 0.8 * s_prev + 0.2 * a,
//               byte = floor(255 * (20 log10 s + 100) / 70), clamped.
#ifndef MORVANE_ANALYSIS_FRAME_ANALYSIS_H
#define MORVANE_ANALYSIS_FRAME_ANALYSIS_H

#include <array>
#include <cstdint>
#include <memory>

#include "abi/module_abi.h"
#include "analysis/audio_clip.h"
#include "analysis/frame_rate.h"

namespace morvane {

enum class WaveformBytes {
    TwosComplement,  // signed 8-bit value stored in the byte: silence is 0
    Offset,          // unsigned offset binary: silence is 128
};

enum class SpectrumMapping {
    Linear,    // the measured default: magnitude times gain, clamped
    Decibels,  // browser analyser style: -100..-30 dB, smoothing 0.8
};

// The Linear mapping's byte per unit of magnitude, chosen by measuring the
// module's rotation on the demo and on recordings (docs/audio-analysis.md).
inline constexpr double kLinearSpectrumScale = 2048.0;

// The Decibels mapping: the browser analyser's defaults.
inline constexpr double kMinDecibels = -100.0;
inline constexpr double kMaxDecibels = -30.0;
inline constexpr double kSmoothing = 0.8;  // weight of the previous frame

// The largest gain a host accepts. The gain has no natural ceiling; a
// million (+120 dB) is far more than any recording needs.
inline constexpr double kMaxGain = 1e6;

struct AnalysisOptions {
    WaveformBytes waveform = WaveformBytes::TwosComplement;
    SpectrumMapping spectrum = SpectrumMapping::Linear;
    double gain = 1.0;  // multiplies the magnitudes before mapping (Decibels: +20 log10 gain dB)
};

// Sample position of frame n at the given frame rate: round(n * rate / fps),
// halves up. Exact integer arithmetic for whole frame rates and for whole
// numbers over 1001 (29.97, 59.94); long double otherwise. Throws
// std::invalid_argument for a negative frame index, or unless fps and rate
// are positive and finite.
std::int64_t FramePosition(std::int64_t frameIndex, double framesPerSecond, int sampleRate);

// The samples a frame is made from: the 512 of each channel that end at
// the position (indices position - 512 to position - 1), silence where the
// audio has none. How a stream that keeps only its recent samples hands
// them to the analyser.
struct AnalysisWindow {
    std::int64_t position = 0;
    std::array<float, MORVANE_WAVEFORM_SAMPLES> left{};
    std::array<float, MORVANE_WAVEFORM_SAMPLES> right{};
};

// The window of a clip at a position, silence where the clip has no samples.
void ClipWindow(const AudioClip& clip, std::int64_t position, AnalysisWindow& out);

// Which parts of the record a frame needs.
enum class FrameParts {
    Whole,
    // All but the waveforms, which read as silence: for calls on a buffer of
    // width and height 0, whose lasting effect on the module (the ball's
    // turn) comes from the spectrum alone (analysis/module_calls.h).
    Unseen,
};

// Builds FrameData for successive positions of one clip or stream. Keeps
// the state that smoothing needs, so frames should be asked for in order; a
// jump backwards or forwards restarts the smoothing. Smoothing carries on
// when the audio is the same (the same clip, or windows one after another)
// and the position is later than the previous one by at most one second of
// samples; otherwise the frame is unsmoothed. The Linear mapping keeps no
// state.
class FrameAnalyser {
  public:
    explicit FrameAnalyser(const AnalysisOptions& options = {});
    ~FrameAnalyser();
    FrameAnalyser(const FrameAnalyser&) = delete;
    FrameAnalyser& operator=(const FrameAnalyser&) = delete;

    // Fills every byte of out (all 1540) for the clip at sample position
    // (with FrameParts::Unseen, all but the waveforms, which are all the
    // convention's silence byte).
    void Analyse(const AudioClip& clip, std::int64_t position, FrameData& out,
                 FrameParts parts = FrameParts::Whole);

    // The same for a window of audio at sampleRate: the bytes equal those
    // of the clip overload for a clip holding the same samples.
    void Analyse(const AnalysisWindow& window, int sampleRate, FrameData& out,
                 FrameParts parts = FrameParts::Whole);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_FRAME_ANALYSIS_H
