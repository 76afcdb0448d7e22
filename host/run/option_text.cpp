/*
 * Checks and converts the text of option values without ever throwing for bad input: a failure
 * comes back as nullopt. ParseDecimal decides what counts as a number, and CheckNumber adds the
 * whole-number and range tests and words the message. Rates, frame sizes and colours each have a
 * reader of their own. The checkers that take why write to it only on failure and do not test it
 * for null, so callers must pass a string.
 */
#include "host/run/option_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "host/frame/frame_canvas.h"

namespace morvane::host {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips a run of digits from `at`; returns how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at - start;
}

// Bounds are round numbers in practice: %.15g prints them as typed
// ("14400", "1000000", "0.5"), never as a 309-digit expansion.
std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.15g", value);
    return text;
}

// An unsigned from_chars takes neither a sign nor a 0x prefix, and the end test refuses a partial
// match such as "12G456". ParseColour limits the text to eight digits, which fit 32 bits.
bool ParseHex(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers but "."
    // and "+" are not.
    std::size_t digits = SkipDigits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits += SkipDigits(text, at);
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        // An exponent mark must have digits after it: "1e" and "1e+" are refused, while "+1.5e3"
        // goes on to the end and gives 1500.
        if (SkipDigits(text, at) == 0) {
            return std::nullopt;
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    // The grammar is checked above, so strtod's extras (inf, nan, hex,
    // leading blanks) never apply; in the C locale whatever locale the
    // process runs in, so the point is always '.'. Too large a number reads
    // as an infinity, too small a one as 0, as the range check wants.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // A string_view need not end in a null character, which strtod_l relies on to stop, hence the
    // copy.
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

std::string DescribeRange(const NumberRange& range) {
    const std::string kind = range.whole ? "a whole number " : "a number ";
    if (range.minExcluded) {
        return kind + "greater than " + Plain(range.min) + " and at most " + Plain(range.max);
    }
    return kind + "from " + Plain(range.min) + " to " + Plain(range.max);
}

std::optional<double> CheckNumber(std::string_view text, const NumberRange& range,
                                  std::string* why) {
    std::string quoted = "'";
    quoted.append(text);
    quoted += '\'';
    const std::optional<double> value = ParseDecimal(text);
    if (!value) {
        *why = quoted + " is not a number";
        return std::nullopt;
    }
    // An infinity equals its own floor, so "1e999" passes this test and is reported as out of
    // range below, not as a fraction.
    if (range.whole && std::floor(*value) != *value) {
        *why = quoted + " is not a whole number";
        return std::nullopt;
    }
    // The lower end may be open but the upper end is always included: with min 0 excluded, "0"
    // fails and "0.001" passes.
    const bool aboveMin = range.minExcluded ? *value > range.min : *value >= range.min;
    if (!aboveMin || *value > range.max) {
        *why = quoted + " is out of range: give " + DescribeRange(range);
        return std::nullopt;
    }
    return value;
}

std::optional<FrameRate> CheckFrameRate(std::string_view text, int maxPerSecond, std::string* why) {
    std::string quoted = "'";
    quoted.append(text);
    quoted += '\'';
    // The rate stays a fraction, so its range is tested by multiplying, without rounding. For a
    // maximum of 240, 30000/1001 passes because 30000 is at least 1001 and at most 240 * 1001 =
    // 240240.
    const std::optional<FrameRate> rate = ParseFrameRate(text);
    if (!rate) {
        *why = quoted + " is not a rate (write 30, 29.97 or 30000/1001)";
        return std::nullopt;
    }
    // Denominators are at most 2^31: the product cannot overflow.
    if (rate->numerator < rate->denominator || rate->numerator > maxPerSecond * rate->denominator) {
        *why = quoted + " is out of range: give a rate from 1 to " + std::to_string(maxPerSecond);
        return std::nullopt;
    }
    return rate;
}

std::optional<FrameSize> ParseFrameSize(const std::string& text) {
    // Five digits at most keep std::stoi below from overflowing, and regex_match must cover the
    // whole text, so "1920x1080p" fails. The pattern is static because compiling it is costly.
    static const std::regex pattern("([0-9]{1,5})x([0-9]{1,5})");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) {
        return std::nullopt;
    }
    FrameSize size{std::stoi(match[1].str()), std::stoi(match[2].str())};
    const auto fits = [](std::int32_t side) {
        // The pattern admits sides up to 99999, so the limits are enforced here: "1921x1080"
        // matches but is refused for its odd width.
        return side >= kMinFrameSide && side <= kMaxCanvasSide && side % 2 == 0;
    };
    if (!fits(size.width) || !fits(size.height)) {
        return std::nullopt;
    }
    return size;
}

std::optional<std::uint32_t> ParseColour(const std::string& text) {
    std::string_view digits = text;
    if (digits.starts_with("#")) {
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    std::uint32_t value = 0;
    // The length is tested after the prefix is gone, so "#80FF0000" is accepted as well, with 80
    // as its alpha.
    if ((digits.size() != 6 && digits.size() != 8) || !ParseHex(digits, value)) {
        return std::nullopt;
    }
    // Six digits carry no alpha and are made opaque: "#FF8000" becomes 0xFFFF8000. Eight digits
    // keep the alpha they name, even 0.
    return digits.size() == 6 ? (value | 0xFF000000u) : value;
}

}  // namespace morvane::host
