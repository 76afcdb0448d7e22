// Decoded audio as the host analyses it: two channels of float samples in
// [-1, 1] at one fixed analysis rate, whatever the source file held.
#ifndef MORVANE_ANALYSIS_AUDIO_CLIP_H
#define MORVANE_ANALYSIS_AUDIO_CLIP_H

#include <cstdint>
#include <vector>

namespace morvane {

// Every clip is resampled to this rate before analysis, so that a song
// looks the same whether its file is 44.1, 48 or 96 kHz.
inline constexpr int kAnalysisRate = 44100;

struct AudioClip {
    int sampleRate = kAnalysisRate;
    std::vector<float> left;   // channel 0
    std::vector<float> right;  // channel 1; equals left for mono sources

    std::int64_t frames() const { return static_cast<std::int64_t>(left.size()); }
    double seconds() const { return static_cast<double>(left.size()) / sampleRate; }
};

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_AUDIO_CLIP_H
