// Turning audio into the module's FrameData.
//
// Frame n of a run at F frames per second stands at sample position
// round(n * rate / F); everything is derived from that position, never from
// the wall clock. TimeStamp is the position in milliseconds. Waveform: the
// 512 samples of each channel that end at the position (zero before the
// start). Spectrum: 256 magnitude bytes per channel from a windowed
// 512-point real FFT, mapped to bytes as SpectrumMapping says.
#ifndef MORVANE_HOST_AUDIO_FRAME_ANALYSIS_H
#define MORVANE_HOST_AUDIO_FRAME_ANALYSIS_H

#include <cstdint>
#include <memory>

#include "host/audio/audio_clip.h"
#include "module/module_abi.h"

namespace morvane::host {

enum class WaveformBytes {
    TwosComplement,  // signed 8-bit value stored in the byte: silence is 0
    Offset,          // unsigned offset binary: silence is 128
};

enum class SpectrumMapping {
    Linear,    // the measured default: magnitude times gain, clamped
    Decibels,  // browser analyser style: -100..-30 dB, smoothing 0.8
};

struct AnalysisOptions {
    WaveformBytes waveform = WaveformBytes::TwosComplement;
    SpectrumMapping spectrum = SpectrumMapping::Linear;
    double gain = 1.0;  // multiplies the magnitudes before mapping
};

// Sample position of frame n at the given frame rate: round(n * rate / fps).
std::int64_t FramePosition(std::int64_t frameIndex, double framesPerSecond, int sampleRate);

// Builds FrameData for successive positions of one clip. Keeps the state
// that smoothing needs, so frames should be asked for in order; a jump
// backwards or forwards restarts the smoothing.
class FrameAnalyser {
public:
    explicit FrameAnalyser(const AnalysisOptions& options = {});
    ~FrameAnalyser();
    FrameAnalyser(const FrameAnalyser&) = delete;
    FrameAnalyser& operator=(const FrameAnalyser&) = delete;

    // Fills every byte of out (all 1540) for the clip at sample position.
    void Analyse(const AudioClip& clip, std::int64_t position, FrameData& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_FRAME_ANALYSIS_H
