// Rates as they are typed and as ffmpeg takes them.
#include "analysis/frame_rate.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <numeric>

#include "analysis/frame_rounding.h"

namespace morvane {

namespace {

// A whole number of up to 18 digits, all of text.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    std::int64_t value = 0;
    // The first character must be a digit because from_chars would accept a minus sign; 18 digits
    // stay below 2^63, so the value cannot overflow.
    if (text.empty() || text.size() > 18 || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping short of the end means trailing characters, as in 12x or the 2/3 left over from
    // 1/2/3.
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
    // For 29.97, value 2997 and scale 100 give 2999997 / 100000, which rounds to 30; 30 * 1000 *
    // 100 / 1001 rounds back to 2997, so the result is 30000/1001. 25.00 also finds 25 but comes
    // back as 2498, not 2500, and is refused.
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
    // Nine digits and six places keep value below 10^15, so the products in VideoRate fit in 64
    // bits. A bare point at the end, as in 60., is refused here, while .5 fails in WholeNumber.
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
    // With fewer places the rounding is too coarse to tell the rates apart: 30 itself would pass
    // VideoRate's test and become 30000/1001, and 59.9 would become 60000/1001.
    if (decimals.size() >= 2) {
        if (const std::optional<FrameRate> video = VideoRate(value, scale)) {
            return video;
        }
    }
    // 12.5 arrives as 125 over 10 and leaves as 25/2.
    return Reduced(value, scale);
}

std::string FrameRateText(FrameRate rate) {
    if (rate.denominator == 1) {
        return std::to_string(rate.numerator);
    }
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

}  // namespace morvane
