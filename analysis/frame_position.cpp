// Frame positions with their arguments checked: frame n of a run at F
// frames per second stands at sample round(n * rate / F). These throw on
// arguments outside their domain, so they are left out of the WebAssembly
// build, which has no exceptions; FrameTiming (frame_timing.h) gives the
// same positions for rates it checked once.
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "analysis/frame_analysis.h"
#include "analysis/frame_rate.h"
#include "analysis/frame_rounding.h"
#include "numeric/truncate.h"

namespace morvane {

namespace {

// A frame rate that is a whole number, or a whole number over 1001 (the
// 29.97 and 59.94 families), as a fraction; nullopt otherwise.
std::optional<FrameRate> ExactFrameRate(double framesPerSecond) {
    for (const std::int64_t denominator : {std::int64_t{1}, std::int64_t{1001}}) {
        const double scaled = framesPerSecond * static_cast<double>(denominator);
        const double whole = std::nearbyint(scaled);
        if (whole >= 1.0 && whole <= 1e9 && std::fabs(scaled - whole) <= 1e-9 * whole) {
            return FrameRate(TruncateToInt32(whole), denominator);
        }
    }
    return std::nullopt;
}

void CheckPositionArguments(std::int64_t frameIndex, bool ratePositive, int sampleRate) {
    if (frameIndex < 0 || !ratePositive || sampleRate <= 0) {
        throw std::invalid_argument(
            "frame index must not be negative; frame rate and sample rate must be positive");
    }
}

}  // namespace

std::int64_t FramePosition(std::int64_t frameIndex, FrameRate rate, int sampleRate) {
    CheckPositionArguments(frameIndex, rate.numerator > 0 && rate.denominator > 0, sampleRate);
    return RoundedPosition(frameIndex, rate, sampleRate);
}

std::int64_t FramePosition(std::int64_t frameIndex, double framesPerSecond, int sampleRate) {
    CheckPositionArguments(frameIndex, framesPerSecond > 0.0 && std::isfinite(framesPerSecond),
                           sampleRate);
    if (const std::optional<FrameRate> rate = ExactFrameRate(framesPerSecond)) {
        return RoundedPosition(frameIndex, *rate, sampleRate);
    }
    return RoundToInt64(static_cast<long double>(frameIndex) * sampleRate /
                        static_cast<long double>(framesPerSecond));
}

}  // namespace morvane
