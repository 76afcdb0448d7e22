// Rates of frames and of module calls as exact fractions of whole numbers:
// 60, 25, 30000/1001 (what video calls 29.97).
#ifndef MORVANE_ANALYSIS_FRAME_RATE_H
#define MORVANE_ANALYSIS_FRAME_RATE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// numerator / denominator per second, both positive and without a common
// factor.
struct FrameRate {
    std::int64_t numerator = 60;
    std::int64_t denominator = 1;

    constexpr FrameRate() = default;
    // A whole number per second; implicit, so that 60 reads as a rate.
    constexpr FrameRate(std::int64_t perSecond)  // NOLINT(google-explicit-constructor)
        : numerator(perSecond) {}
    constexpr FrameRate(std::int64_t perSeconds, std::int64_t seconds)
        : numerator(perSeconds), denominator(seconds) {}

    double PerSecond() const {
        return static_cast<double>(numerator) / static_cast<double>(denominator);
    }
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// Longest fraction of a decimal rate ParseFrameRate reads: microseconds.
inline constexpr int kFrameRateDecimals = 6;

// A rate as typed: a whole number ("60"), a decimal ("12.5", at most
// kFrameRateDecimals places) or a fraction of whole numbers ("30000/1001"),
// reduced. A decimal of two or more places that is N x 1000 / 1001 for a
// whole N, rounded to those places (29.97, 59.94, 23.976, 119.88), stands
// for that fraction, as it does in video. nullopt for text that is none of
// these, or zero.
std::optional<FrameRate> ParseFrameRate(std::string_view text);

// "60" or "30000/1001": how ffmpeg takes a rate, and ParseFrameRate reads
// it back.
std::string FrameRateText(FrameRate rate);

// Sample position of frame n at that rate: round(n * sampleRate / rate),
// halves up, in exact integer arithmetic (long double past 2^62). Throws
// std::invalid_argument for a negative frame index or a rate or sample rate
// that is not positive (not in the WebAssembly build, which has no
// exceptions: there FrameTiming, analysis/frame_timing.h, gives the same
// positions for the rates it checked once).
std::int64_t FramePosition(std::int64_t frameIndex, FrameRate rate, int sampleRate);

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_FRAME_RATE_H
