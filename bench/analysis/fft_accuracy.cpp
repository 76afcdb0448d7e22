// How close the host's spectrum bytes come to the exact ones, before and
// after the switch to kissfft.hh: for every frame of the demo piece and of
// a noise-and-tones signal, at 60 fps, both channels, the 256 bytes of the
// Linear mapping (round(m * 2048), clamped) from each path of
// fft_paths.h are compared with the bytes of an exact DFT (long
// double, a direct sum with long-double twiddles). Prints, per signal, how
// many bytes each path gets wrong and how many frames hold a wrong byte.
//
//     morvane_fft_accuracy
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "bench/analysis/fft_paths.h"

namespace morvane::bench {
namespace {

// Halves round up, and everything from 254.5 / 2048 (about 0.124) upwards becomes 255, so paths
// that differ only above that level still count as equal.
int Byte(double magnitude) {
    return std::clamp(static_cast<int>(std::floor(magnitude * morvane::kLinearSpectrumScale + 0.5)),
                      0, 255);
}

// The reference: a direct sum of 256 * 512 = 131072 terms per call, with the sines, cosines and
// window tabulated once in the constructor. A call changes no member, unlike the two FFT paths,
// which write to buffers of their own.
class ExactMagnitudes {
  public:
    ExactMagnitudes() {
        for (std::size_t n = 0; n < kWindow; ++n) {
            const long double phase = 2.0L * 3.141592653589793238462643383279502884L *
                                      static_cast<long double>(n) / kWindow;
            cosines_[n] = std::cos(phase);
            sines_[n] = std::sin(phase);
            // The divisor in the phase is 512, not 511, so the window is the periodic Hann: weight
            // 0 at sample 0, 1 at sample 256, and no second 0 at the end.
            window_[n] = 0.5L - 0.5L * cosines_[n];
        }
    }
    void operator()(const Samples& samples, Magnitudes& out) const {
        for (std::size_t k = 0; k < kBins; ++k) {
            long double re = 0;
            long double im = 0;
            for (std::size_t n = 0; n < kWindow; ++n) {
                const long double x = samples[n] * window_[n];
                // The factors repeat every 512 steps, so the index is reduced in integers, without
                // rounding: k = 255, n = 511 gives 130305 % 512 = 257.
                re += x * cosines_[(k * n) % kWindow];
                im -= x * sines_[(k * n) % kWindow];
            }
            // The window's weights sum to 256 and a real sine puts half its amplitude in its bin,
            // so a full-scale one sums to 128; the factor 2 / 256 makes that 1.0.
            out[k] = static_cast<double>(std::sqrt(re * re + im * im) * (2.0L / (kWindow / 2)));
        }
    }

  private:
    std::array<long double, kWindow> cosines_{};
    std::array<long double, kWindow> sines_{};
    std::array<long double, kWindow> window_{};
};

// A frame here is one channel of one video frame, so each moment of a clip adds two.
struct Tally {
    long bytes = 0;
    long wrongBytes = 0;
    long frames = 0;
    long wrongFrames = 0;
};

void Measure(const char* name, const morvane::AudioClip& clip) {
    LibraryFloatMagnitudes library;
    PortableMagnitudes portable;
    const ExactMagnitudes exact;
    Tally libraryTally;
    Tally portableTally;
    for (std::int64_t frame = 0;; ++frame) {
        const std::int64_t position = morvane::FramePosition(frame, 60.0, clip.sampleRate);
        // The position is the end of the window and not part of it, so one equal to the clip's
        // length is still measured, and no index below runs past the last sample.
        if (position > clip.frames()) {
            break;
        }
        for (const std::vector<float>* channel : {&clip.left, &clip.right}) {
            Samples samples{};
            for (std::size_t i = 0; i < kWindow; ++i) {
                const std::int64_t at =
                    position - static_cast<std::int64_t>(kWindow) + static_cast<std::int64_t>(i);
                // Samples before the clip's start are silence: at position 0 the window covers
                // -512 to -1 and is all zeros.
                samples[i] = at >= 0 ? (*channel)[static_cast<std::size_t>(at)] : 0.0F;
            }
            Magnitudes reference{};
            Magnitudes fromLibrary{};
            Magnitudes fromPortable{};
            exact(samples, reference);
            library(samples, fromLibrary);
            portable(samples, fromPortable);
            long libraryWrong = 0;
            long portableWrong = 0;
            for (std::size_t k = 0; k < kBins; ++k) {
                // Bytes are compared, not magnitudes: an error counts only when it carries a value
                // across a rounding boundary.
                libraryWrong += Byte(fromLibrary[k]) != Byte(reference[k]) ? 1 : 0;
                portableWrong += Byte(fromPortable[k]) != Byte(reference[k]) ? 1 : 0;
            }
            // The pairs hold pointers so that the additions reach the tallies themselves and not
            // copies.
            for (auto [tally, wrong] : {std::pair{&libraryTally, libraryWrong},
                                        std::pair{&portableTally, portableWrong}}) {
                tally->bytes += static_cast<long>(kBins);
                tally->wrongBytes += wrong;
                tally->frames += 1;
                tally->wrongFrames += wrong > 0 ? 1 : 0;
            }
        }
    }
    for (auto [path, tally] : {std::pair{"library float (before)", libraryTally},
                               std::pair{"portable double (now)", portableTally}}) {
        std::printf(
            "%-22s %-24s %9ld bytes, %5ld wrong; %6ld channel frames, %4ld with a wrong byte\n",
            name, path, tally.bytes, tally.wrongBytes, tally.frames, tally.wrongFrames);
    }
}

morvane::AudioClip TonesAndNoise() {
    morvane::AudioClip clip;
    std::uint64_t state = 99;
    for (int i = 0; i < 60 * morvane::kAnalysisRate; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits of the state, scaled by 2^-53, give a value in [0, 1); less 0.5 it is
        // centred on 0. The fixed seed makes every run measure the same signal.
        const double noise = static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
        const double t = static_cast<double>(i) / morvane::kAnalysisRate;
        const double tones = 0.3 * std::sin(2 * 3.141592653589793 * 3100.0 * t) +
                             0.1 * std::sin(2 * 3.141592653589793 * 12345.0 * t);
        // The left channel stays within 0.3 + 0.1 + 0.1 = 0.5, and the right holds only noise
        // within 0.025.
        clip.left.push_back(static_cast<float>(tones + 0.2 * noise));
        clip.right.push_back(static_cast<float>(0.05 * noise));
    }
    return clip;
}

}  // namespace
}  // namespace morvane::bench

int main() {
    morvane::bench::Measure("demo piece", morvane::SynthesizeDemoSong());
    morvane::bench::Measure("tones and noise, 60 s", morvane::bench::TonesAndNoise());
    return 0;
}
