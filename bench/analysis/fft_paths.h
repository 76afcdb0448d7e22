// The two ways the host has computed a frame's 256 spectrum magnitudes, side
// by side for the benchmark and the accuracy measurement:
//
//   LibraryFloatMagnitudes   what the host did before: the samples times
//                            the Hann window rounded to float, Debian's
//                            libkissfft-float real FFT (built with
//                            -ffast-math), std::hypot; the baseline
//   PortableMagnitudes       what analysis/frame_analysis.cpp does now:
//                            double samples, kissfft.hh in double with
//                            portable twiddles (analysis/portable_fft.h),
//                            a square root of a sum of squares
//
// Both take the 512 windowed inputs' samples and write magnitudes
// normalised as the host normalises them (1.0 for a full-scale sine on a
// bin).
#ifndef MORVANE_BENCH_ANALYSIS_FFT_PATHS_H
#define MORVANE_BENCH_ANALYSIS_FFT_PATHS_H

#include <kiss_fftr.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

#include "analysis/portable_fft.h"
#include "numeric/portable_math.h"

namespace morvane::bench {

inline constexpr std::size_t kWindow = 512;
inline constexpr std::size_t kBins = 256;

using Samples = std::array<double, kWindow>;
using Magnitudes = std::array<double, kBins>;

inline Samples HannWindow() {
    Samples window{};
    for (std::size_t i = 0; i < kWindow; ++i) {
        window[i] = 0.5 - 0.5 * Cosine(2.0 * 3.14159265358979323846 * static_cast<double>(i) /
                                       static_cast<double>(kWindow));
    }
    return window;
}

class LibraryFloatMagnitudes {
  public:
    LibraryFloatMagnitudes() : config_(kiss_fftr_alloc(kWindow, 0, nullptr, nullptr)) {}
    ~LibraryFloatMagnitudes() { kiss_fftr_free(config_); }
    LibraryFloatMagnitudes(const LibraryFloatMagnitudes&) = delete;
    LibraryFloatMagnitudes& operator=(const LibraryFloatMagnitudes&) = delete;

    void operator()(const Samples& samples, Magnitudes& out) {
        for (std::size_t i = 0; i < kWindow; ++i) {
            input_[i] = static_cast<kiss_fft_scalar>(samples[i] * window_[i]);
        }
        kiss_fftr(config_, input_.data(), output_.data());
        for (std::size_t k = 0; k < kBins; ++k) {
            out[k] =
                std::hypot(static_cast<double>(output_[k].r), static_cast<double>(output_[k].i)) *
                (2.0 / (kWindow / 2));
        }
    }

  private:
    kiss_fftr_cfg config_;
    Samples window_ = HannWindow();
    std::array<kiss_fft_scalar, kWindow> input_{};
    std::array<kiss_fft_cpx, kWindow / 2 + 1> output_{};
};

class PortableMagnitudes {
  public:
    void operator()(const Samples& samples, Magnitudes& out) {
        for (std::size_t i = 0; i < kWindow; ++i) {
            input_[i] = samples[i] * window_[i];
        }
        fft_.transform(input_.data(), output_.data());
        for (std::size_t k = 0; k < kBins; ++k) {
            const std::complex<double>& bin = output_[k];
            out[k] = std::sqrt(bin.real() * bin.real() + bin.imag() * bin.imag()) *
                     (2.0 / (kWindow / 2));
        }
    }

  private:
    morvane::PortableFft fft_{kWindow, false};
    Samples window_ = HannWindow();
    std::array<std::complex<double>, kWindow> input_{};
    std::array<std::complex<double>, kWindow> output_{};
};

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_ANALYSIS_FFT_PATHS_H
