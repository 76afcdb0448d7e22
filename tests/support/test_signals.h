// Audio whose every module call differs, for the suites of the calls.
#ifndef MORVANE_TESTS_SUPPORT_TEST_SIGNALS_H
#define MORVANE_TESTS_SUPPORT_TEST_SIGNALS_H

#include <cmath>
#include <cstddef>

#include "analysis/audio_clip.h"

namespace morvane {

// A tone in the band the recording module turns by (3445 Hz, bin 40),
// swelling and fading 1.3 times a second on the left, a steady 300 Hz on
// the right: every call's spectrum, and so every turn, differs.
inline AudioClip SwellingTone(double seconds) {
    constexpr double kPi = 3.14159265358979323846;
    AudioClip clip;
    const auto frames = static_cast<std::size_t>(seconds * kAnalysisRate);
    clip.left.resize(frames);
    clip.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kAnalysisRate;
        const double level = 0.3 * (0.5 + 0.5 * std::sin(2.0 * kPi * 1.3 * t));
        clip.left[i] = static_cast<float>(level * std::sin(2.0 * kPi * 3445.0 * t));
        clip.right[i] = static_cast<float>(0.2 * std::sin(2.0 * kPi * 300.0 * t));
    }
    return clip;
}

}  // namespace morvane

#endif  // MORVANE_TESTS_SUPPORT_TEST_SIGNALS_H
