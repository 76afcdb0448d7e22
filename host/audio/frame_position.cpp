// Frame positions: frame n of a run at F frames per second stands at sample
// round(n * rate / F) (host/audio/frame_analysis.h). Kept apart from the
// analysis itself, which the web page also compiles, to WebAssembly without
// exceptions.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "host/audio/frame_analysis.h"
#include "host/audio/frame_rounding.h"
#include "numeric/truncate.h"

namespace morvane::host {

namespace {

// Rounds to the nearest 64-bit integer (halves away from zero),
// saturating outside the range and giving 0 for NaN, in the spirit of
// TruncateToInt32.
std::int64_t RoundToInt64(long double value) {
    constexpr long double kLimit = 9.2233720368547758e18L;  // 2^63
    if (!(value > -kLimit && value < kLimit)) {
        if (value >= kLimit) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (value <= -kLimit) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return 0;
    }
    return std::llround(value);
}

// A frame rate that is a whole number, or a whole number over 1001 (the
// 29.97 and 59.94 families), as numerator / denominator; {0, 0} otherwise.
struct RationalRate {
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;
};

RationalRate ExactFrameRate(double framesPerSecond) {
    for (const std::int64_t denominator : {std::int64_t{1}, std::int64_t{1001}}) {
        const double scaled = framesPerSecond * static_cast<double>(denominator);
        const double whole = std::nearbyint(scaled);
        if (whole >= 1.0 && whole <= 1e9 && std::fabs(scaled - whole) <= 1e-9 * whole) {
            return {static_cast<std::int64_t>(TruncateToInt32(whole)), denominator};
        }
    }
    return {};
}

}  // namespace

std::int64_t FramePosition(std::int64_t frameIndex, double framesPerSecond, int sampleRate) {
    if (frameIndex < 0 || !(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond) ||
        sampleRate <= 0) {
        throw std::invalid_argument(
            "frame index must not be negative; frame rate and sample rate must be positive");
    }
    const RationalRate rate = ExactFrameRate(framesPerSecond);
    // frameIndex * sampleRate * denominator, doubled for the rounding, must fit.
    const std::int64_t perFrame = static_cast<std::int64_t>(sampleRate) * rate.denominator;
    if (rate.numerator > 0 &&
        frameIndex <= std::numeric_limits<std::int64_t>::max() / 2 / perFrame) {
        return RoundedQuotient(frameIndex * perFrame, rate.numerator);
    }
    return RoundToInt64(static_cast<long double>(frameIndex) * sampleRate /
                        static_cast<long double>(framesPerSecond));
}

}  // namespace morvane::host
