// The FFT of the frame analysis: kissfft.hh from libkissfft-dev, a header
// compiled with the project's own strict floating-point flags into the host
// and into the web page's analysis.wasm, in double precision.
//
// kissfft.hh takes its twiddle factors from the C library's complex exp,
// that is from its cos and sin, whose last bits differ between libraries:
// glibc and the C library of wasm32-wasi disagree on 26 of the 512 factors
// of a 512-point transform, enough to move a spectrum byte now and then.
// This explicit specialisation of its constructor for double fills the
// factors from the portable Cosine and Sine (numeric/portable_math.h)
// instead, so the butterflies, which are plain additions and
// multiplications, give identical results on every platform. The rest of
// the constructor (the factorisation into radices 4, 2, 3, 5, ...) is the
// header's own, repeated here because a specialised constructor replaces
// the whole of it.
//
// Only transform() may be used: transform_real() computes one more factor
// with the C library's exp on every call.
#ifndef MORVANE_ANALYSIS_PORTABLE_FFT_H
#define MORVANE_ANALYSIS_PORTABLE_FFT_H

#include <kissfft.hh>

#include <complex>
#include <cstddef>

#include "numeric/portable_math.h"

template <>
inline kissfft<double>::kissfft(const std::size_t nfft, const bool inverse)
    : _nfft(nfft), _inverse(inverse) {
    // The double nearest pi, as std::acos(-1.0) gives it.
    constexpr double kPi = 3.141592653589793;
    const double phaseStep = (_inverse ? 2.0 : -2.0) * kPi / static_cast<double>(_nfft);
    _twiddles.resize(_nfft);
    for (std::size_t i = 0; i < _nfft; ++i) {
        const double phase = static_cast<double>(i) * phaseStep;
        _twiddles[i] = cpx_t(morvane::Cosine(phase), morvane::Sine(phase));
    }
    // Factors 4 first, then 2, then the odd numbers 3, 5, 7, ...
    std::size_t n = _nfft;
    std::size_t p = 4;
    do {
        while (n % p != 0) {
            p = p == 4 ? 2 : p == 2 ? 3 : p + 2;
            if (p * p > n) {
                p = n;
            }
        }
        n /= p;
        _stageRadix.push_back(p);
        _stageRemainder.push_back(n);
    } while (n > 1);
}

namespace morvane {

using PortableFft = kissfft<double>;

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_PORTABLE_FFT_H
