// The built-in demo piece: ten bars of 4/4 at 120 beats a minute (20 s),
// an A minor - F - C - G progression, one chord a bar.
//
//   bars 0-1  intro: soft pad and quiet closed hi-hats
//   bars 2-3  build: kick and bass come in, everything grows louder
//   bars 4-7  full: snare, sixteenth hi-hats with open hats on the
//             off-beats, and an arpeggio that sweeps from side to side
//   bar  8    breakdown: pad and arpeggio alone, quieter
//   bar  9    finale: everything again, fading out over the last beat
//
// Stereo: the pad's voices are detuned and spread between the channels,
// hi-hats alternate left and right, the arpeggio pans slowly across. The
// noise comes from a fixed-seed generator, so every run gives the same
// samples.
#include "analysis/demo_song.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/truncate.h"

namespace morvane {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeatSeconds = 0.5;  // 120 beats a minute
constexpr int kBeatsPerBar = 4;
constexpr int kBars = 10;
constexpr double kBarSeconds = kBeatSeconds * kBeatsPerBar;
constexpr double kSongSeconds = kBarSeconds * kBars;

// MIDI note numbers of each bar's chord and bass root.
constexpr std::array<std::array<int, 3>, 4> kChords{{
    {57, 60, 64},  // A minor
    {53, 57, 60},  // F major
    {55, 60, 64},  // C major, first inversion
    {55, 59, 62},  // G major
}};
constexpr std::array<int, 4> kBassRoots{33, 29, 36, 31};

double NoteFrequency(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A small xorshift generator: deterministic white noise in [-1, 1).
class Noise {
  public:
    double Next() {
        state_ ^= state_ << 13U;
        state_ ^= state_ >> 17U;
        state_ ^= state_ << 5U;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    std::uint32_t state_ = 0x2545F491U;
};

// Loudness of each part over the song, in bars (fractions allowed).
struct Mix {
    double pad = 0.0;
    double hats = 0.0;
    double kick = 0.0;
    double bass = 0.0;
    double snare = 0.0;
    double lead = 0.0;
    bool sixteenthHats = false;
};

Mix MixAt(double bar) {
    Mix mix;
    if (bar < 2.0) {
        mix.pad = 0.10 + 0.03 * bar;
        mix.hats = 0.04;
    } else if (bar < 4.0) {
        const double rise = (bar - 2.0) / 2.0;  // 0 to 1 over the build
        mix.pad = 0.16 + 0.08 * rise;
        mix.hats = 0.07 + 0.08 * rise;
        mix.kick = 0.55 + 0.3 * rise;
        mix.bass = 0.25 + 0.1 * rise;
    } else if (bar < 8.0 || bar >= 9.0) {
        mix.pad = 0.24;
        mix.hats = 0.06;
        mix.kick = 0.9;
        mix.bass = 0.38;
        mix.snare = 0.45;
        mix.lead = 0.16;
        mix.sixteenthHats = true;
    } else {
        mix.pad = 0.2;
        mix.lead = 0.1;
        mix.hats = 0.03;
    }
    return mix;
}

// Sum of the first harmonics of a sawtooth, band-limited by construction.
double SoftSaw(double phase, int harmonics) {
    double value = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
        value += std::sin(phase * h) / h;
    }
    return value;
}

// Odd harmonics only: a band-limited square wave.
double SoftSquare(double phase, int harmonics) {
    double value = 0.0;
    for (int h = 1; h <= harmonics; h += 2) {
        value += std::sin(phase * h) / h;
    }
    return value;
}

}  // namespace

AudioClip SynthesizeDemoSong() {
    constexpr int rate = kAnalysisRate;
    const auto frames = static_cast<std::size_t>(TruncateToInt32(kSongSeconds * rate));
    AudioClip clip;
    clip.sampleRate = rate;
    clip.left.resize(frames);
    clip.right.resize(frames);

    std::vector<double> left(frames);
    std::vector<double> right(frames);
    Noise noise;
    double previousNoise = 0.0;

    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double beats = t / kBeatSeconds;
        const double bar = beats / kBeatsPerBar;
        const auto barIndex = static_cast<std::size_t>(TruncateToInt32(bar));
        const double inBar = t - static_cast<double>(barIndex) * kBarSeconds;
        const double inBeat = t - std::floor(beats) * kBeatSeconds;
        const double inEighth = std::fmod(t, kBeatSeconds / 2.0);
        const double inSixteenth = std::fmod(t, kBeatSeconds / 4.0);
        const int beatInBar = TruncateToInt32(beats) % kBeatsPerBar;
        const int eighth = TruncateToInt32(beats * 2.0);
        const int sixteenth = TruncateToInt32(beats * 4.0);
        const std::array<int, 3>& chord = kChords[barIndex % kChords.size()];
        const Mix mix = MixAt(bar);

        double l = 0.0;
        double r = 0.0;

        // Pad: three chord notes, each a slightly detuned pair spread across
        // the channels, with a soft attack at every bar.
        const double padEnvelope =
            std::min(1.0, inBar / 0.25) * (0.8 + 0.2 * std::cos(inBar * kPi));
        for (std::size_t n = 0; n < chord.size(); ++n) {
            const double f = NoteFrequency(chord[n]);
            const double spread = 0.2 + 0.3 * static_cast<double>(n);
            const double voiceL = SoftSaw(2.0 * kPi * f * 0.998 * t, 6);
            const double voiceR = SoftSaw(2.0 * kPi * f * 1.002 * t, 6);
            l += mix.pad * padEnvelope * (voiceL * (1.0 - spread) + voiceR * spread) / 3.0;
            r += mix.pad * padEnvelope * (voiceR * (1.0 - spread) + voiceL * spread) / 3.0;
        }

        // Kick on every beat: a sine swept from 150 Hz down to 50 Hz.
        if (mix.kick > 0.0) {
            const double sweep = 50.0 * inBeat + (100.0 / 30.0) * (1.0 - std::exp(-30.0 * inBeat));
            const double kick = mix.kick * std::exp(-8.0 * inBeat) * std::sin(2.0 * kPi * sweep);
            l += kick;
            r += kick;
        }

        // Bass: eighth notes on the root, every other one an octave up.
        if (mix.bass > 0.0) {
            const int note = kBassRoots[barIndex % kBassRoots.size()] + (eighth % 2 == 1 ? 12 : 0);
            const double bass = mix.bass * std::exp(-6.0 * inEighth) *
                                SoftSaw(2.0 * kPi * NoteFrequency(note) * inEighth, 4);
            l += bass;
            r += bass;
        }

        // One noise sample per frame, first-differenced for the hats' hiss.
        const double white = noise.Next();
        const double hiss = white - previousNoise;
        previousNoise = white;

        // Snare on beats 2 and 4: a noise burst over a 180 Hz body.
        if (mix.snare > 0.0 && beatInBar % 2 == 1) {
            const double snare =
                mix.snare * (0.35 * white * std::exp(-18.0 * inBeat) +
                             0.5 * std::sin(2.0 * kPi * 180.0 * inBeat) * std::exp(-30.0 * inBeat));
            l += snare * 0.9;
            r += snare;
        }

        // Hi-hats: closed on the eighths (sixteenths in the full part), open
        // on the off-beats of the full part, alternating sides.
        if (mix.hats > 0.0) {
            const bool offBeat = eighth % 2 == 1;
            const double since = mix.sixteenthHats ? inSixteenth : inEighth;
            const int step = mix.sixteenthHats ? sixteenth : eighth;
            const double decay = (mix.sixteenthHats && offBeat && step % 2 == 0) ? 25.0 : 70.0;
            const double hat = mix.hats * hiss * std::exp(-decay * since);
            const double pan = step % 2 == 0 ? 0.3 : 0.7;
            l += hat * (1.0 - pan) * 2.0;
            r += hat * pan * 2.0;
        }

        // Arpeggio: sixteenth notes up the chord and its octave, panned by
        // a slow sweep that crosses the stereo field every four seconds.
        if (mix.lead > 0.0) {
            const int note =
                chord[static_cast<std::size_t>(sixteenth % 3)] + 12 * ((sixteenth / 3) % 2);
            const double lead = mix.lead * std::exp(-10.0 * inSixteenth) *
                                SoftSquare(2.0 * kPi * NoteFrequency(note) * inSixteenth, 11);
            const double pan = 0.5 + 0.4 * std::sin(2.0 * kPi * t / 4.0);
            l += lead * (1.0 - pan) * 2.0;
            r += lead * pan * 2.0;
        }

        // Fade in over 10 ms and out over the last beat.
        const double fadeIn = std::min(1.0, t / 0.01);
        const double fadeOut = std::clamp((kSongSeconds - t) / kBeatSeconds, 0.0, 1.0);
        left[i] = l * fadeIn * fadeOut;
        right[i] = r * fadeIn * fadeOut;
    }

    // A gentle saturation, then a fixed peak of 0.9.
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = std::tanh(left[i] * 1.2);
        right[i] = std::tanh(right[i] * 1.2);
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    const double scale = peak > 0.0 ? 0.9 / peak : 1.0;
    for (std::size_t i = 0; i < frames; ++i) {
        clip.left[i] = static_cast<float>(left[i] * scale);
        clip.right[i] = static_cast<float>(right[i] * scale);
    }
    return clip;
}

}  // namespace morvane
