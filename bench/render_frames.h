// Inputs of the frame benchmarks, shared by the Google Benchmark suite and
// the standalone timing program: music-like frame data built from fixed
// seeds, and the module's scene and settings.
//
// Four kinds of audio:
//   quiet         soft music: samples within a few steps of silence (two's
//                 complement, so near 0 and near 255), weak spectrum bands;
//   loud          loud music: full-scale partials with some clipping, bands
//                 falling off with frequency;
//   noisy         full-scale noise: every waveform and spectrum byte uniform;
//   strong_bands  the loud music's waveforms over a spectrum near full scale
//                 in every bin (200 to 255): the fastest turn and the
//                 largest swell a frame can have.
// Music advances 40 ms (25 frames per second) from frame to frame.
#ifndef MORVANE_BENCH_RENDER_FRAMES_H
#define MORVANE_BENCH_RENDER_FRAMES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "abi/module_abi.h"
#include "render/frame_renderer.h"
#include "tests/support/reference_scene.h"

namespace morvane::bench {

enum class Loudness { kQuiet, kLoud, kNoisy, kStrongBands };

inline constexpr Loudness kAllLoudness[] = {Loudness::kQuiet, Loudness::kLoud, Loudness::kNoisy,
                                            Loudness::kStrongBands};

inline const char* Name(Loudness loudness) {
    switch (loudness) {
        case Loudness::kQuiet:
            return "quiet";
        case Loudness::kLoud:
            return "loud";
        case Loudness::kNoisy:
            return "noisy";
        case Loudness::kStrongBands:
            break;
    }
    return "strong_bands";
}

// `count` consecutive frames of the given kind of audio.
inline std::vector<FrameData> MusicFrames(Loudness loudness, int count, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    const auto unit = [&engine] { return static_cast<double>(engine() >> 11) * 0x1.0p-53; };
    const double amplitude = loudness == Loudness::kQuiet ? 6.0 : 150.0;
    const double bandLevel = loudness == Loudness::kQuiet ? 20.0 : 230.0;
    // Partials between 110 Hz and 880 Hz at 44100 samples per second.
    double cycles[2][3];
    for (auto& channel : cycles) {
        for (double& c : channel) {
            c = (110.0 + 770.0 * unit()) / 44100.0;
        }
    }
    std::vector<FrameData> frames(static_cast<std::size_t>(count));
    for (int f = 0; f < count; ++f) {
        FrameData& frame = frames[static_cast<std::size_t>(f)];
        frame.TimeStamp = 120000u + 40u * static_cast<std::uint32_t>(f);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
                if (loudness == Loudness::kNoisy) {
                    frame.Waveform[c][i] = static_cast<std::uint8_t>(engine() & 0xFF);
                    continue;
                }
                const double n = 1764.0 * f + i;  // 40 ms of samples per frame
                const double sample =
                    amplitude *
                    (0.6 * std::sin(6.283185307179586 * cycles[c][0] * n) +
                     0.3 * std::sin(6.283185307179586 * cycles[c][1] * n) +
                     0.1 * std::sin(6.283185307179586 * cycles[c][2] * n) + 0.1 * (unit() - 0.5));
                const double held = std::clamp(std::round(sample), -128.0, 127.0);
                frame.Waveform[c][i] =
                    static_cast<std::uint8_t>(static_cast<std::int32_t>(held) & 0xFF);
            }
            for (int k = 0; k < MORVANE_SPECTRUM_BINS; ++k) {
                if (loudness == Loudness::kNoisy) {
                    frame.Spectrum[c][k] = static_cast<std::uint8_t>(engine() & 0xFF);
                    continue;
                }
                if (loudness == Loudness::kStrongBands) {
                    frame.Spectrum[c][k] = static_cast<std::uint8_t>(200.0 + 55.0 * unit());
                    continue;
                }
                const double level = bandLevel * std::exp(-k / 160.0) * (0.7 + 0.6 * unit());
                frame.Spectrum[c][k] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
            }
        }
    }
    return frames;
}

using Scene = testing::ReferenceScene;

// The scene as OpenSettings leaves it, the ball already turned a little.
inline Scene OpenedScene() {
    Scene scene = testing::OpenedScene();
    scene.ball.Rotate(0.0, 37.0, 81.0);
    return scene;
}

// The scene as loaded, before any OpenSettings: the eye inside the ball.
inline Scene LoadedScene() {
    return Scene{};
}

// The opened scene with the ball turned by 10^12 degrees about world x and
// world y: angles far beyond one wrap, whose sines and cosines need the
// full-width argument reduction.
inline Scene HugelyTurnedScene() {
    Scene scene = OpenedScene();
    scene.ball.Rotate(0.0, 1e12, 1e12);
    return scene;
}

// DrawRatio 4294967295: a drawing factor of 42949.67295 per pixel of height.
inline constexpr Settings kHugeScaleSettings{.DrawScale = DrawScaleOf(4294967295u)};

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_RENDER_FRAMES_H
