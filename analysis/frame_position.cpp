// Frame positions: frame n of a run at F frames per second stands at sample
// round(n * rate / F) (analysis/frame_rate.h), and how rates are written.
// Kept apart from the analysis itself, which the web page also compiles, to
// WebAssembly without exceptions.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "analysis/frame_analysis.h"
#include "analysis/frame_rate.h"
#include "analysis/frame_rounding.h"
#include "numeric/truncate.h"

namespace morvane {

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

// A whole number of up to 18 digits, all of text.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 18 || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

FrameRate Reduced(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t common = std::gcd(numerator, denominator);
    return FrameRate(numerator / common, denominator / common);
}

// value / scale, when it is N * 1000 / 1001 rounded to that scale.
std::optional<FrameRate> VideoRate(std::int64_t value, std::int64_t scale) {
    const std::int64_t whole = RoundedQuotient(value * 1001, scale * 1000);
    if (whole < 1 || RoundedQuotient(whole * 1000 * scale, 1001) != value) {
        return std::nullopt;
    }
    return Reduced(whole * 1000, 1001);
}

}  // namespace

std::optional<FrameRate> ParseFrameRate(std::string_view text) {
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const std::optional<std::int64_t> numerator = WholeNumber(text.substr(0, slash));
        const std::optional<std::int64_t> denominator = WholeNumber(text.substr(slash + 1));
        // Both below 2^31: positions stay exact far beyond any song.
        constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
        if (!numerator || !denominator || *numerator < 1 || *denominator < 1 ||
            *numerator > kLargest || *denominator > kLargest) {
            return std::nullopt;
        }
        return Reduced(*numerator, *denominator);
    }
    const std::size_t point = text.find('.');
    const std::string_view wholePart = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (wholePart.size() > 9 || decimals.size() > kFrameRateDecimals ||
        (point != std::string_view::npos && decimals.empty())) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> whole = WholeNumber(wholePart);
    const std::optional<std::int64_t> fraction =
        decimals.empty() ? std::optional<std::int64_t>(0) : WholeNumber(decimals);
    if (!whole || !fraction) {
        return std::nullopt;
    }
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < decimals.size(); ++i) {
        scale *= 10;
    }
    const std::int64_t value = *whole * scale + *fraction;
    if (value < 1) {
        return std::nullopt;
    }
    if (decimals.size() >= 2) {
        if (const std::optional<FrameRate> video = VideoRate(value, scale)) {
            return video;
        }
    }
    return Reduced(value, scale);
}

std::string FrameRateText(FrameRate rate) {
    if (rate.denominator == 1) {
        return std::to_string(rate.numerator);
    }
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

std::int64_t FramePosition(std::int64_t frameIndex, FrameRate rate, int sampleRate) {
    CheckPositionArguments(frameIndex, rate.numerator > 0 && rate.denominator > 0, sampleRate);
    // frameIndex * sampleRate * denominator, doubled for the rounding, must fit.
    const std::int64_t perFrame = static_cast<std::int64_t>(sampleRate) * rate.denominator;
    if (perFrame <= std::numeric_limits<std::int64_t>::max() / 2 &&
        frameIndex <= std::numeric_limits<std::int64_t>::max() / 2 / perFrame) {
        return RoundedQuotient(frameIndex * perFrame, rate.numerator);
    }
    return RoundToInt64(static_cast<long double>(frameIndex) * sampleRate *
                        static_cast<long double>(rate.denominator) /
                        static_cast<long double>(rate.numerator));
}

std::int64_t FramePosition(std::int64_t frameIndex, double framesPerSecond, int sampleRate) {
    CheckPositionArguments(frameIndex, framesPerSecond > 0.0 && std::isfinite(framesPerSecond),
                           sampleRate);
    if (const std::optional<FrameRate> rate = ExactFrameRate(framesPerSecond)) {
        return FramePosition(frameIndex, *rate, sampleRate);
    }
    return RoundToInt64(static_cast<long double>(frameIndex) * sampleRate /
                        static_cast<long double>(framesPerSecond));
}

}  // namespace morvane
