/*
 * Computes two sine waves sample by sample into an AudioClip, at the rate the clip is constructed
 * with, and saves it through the host's WAV writer.
 */
#include "tests/host/support/test_tone.h"

#include <cmath>
#include <cstddef>

#include "analysis/audio_clip.h"
#include "host/output/wav_writer.h"

namespace morvane::testing {

void WriteTone(const std::filesystem::path& file, double seconds) {
    constexpr double kTwoPi = 2 * 3.141592653589793;
    morvane::AudioClip clip;
    // The count is rounded down, so a duration shorter than one sample gives an empty clip.
    const auto frames = static_cast<std::size_t>(seconds * clip.sampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / clip.sampleRate;
        clip.left.push_back(static_cast<float>(0.5 * std::sin(kTwoPi * 440 * t)));
        clip.right.push_back(static_cast<float>(0.5 * std::sin(kTwoPi * 550 * t)));
    }
    host::WriteWav(clip, file);
}

}  // namespace morvane::testing
