// Reading the text of command-line values: numbers, frame sizes, colours.
// Plain functions of a string, so that they can be tested and fuzzed
// without a command line around them; run_options.h reads a run's options
// with them, host/cli/command_options.h turns them into option checks.
//
// Numbers are written in decimal as a person types them: an optional sign,
// digits with an optional decimal point, an optional exponent ("42", "-3",
// "0.25", "+1.5e3"). Hexadecimal, "inf", "nan", blanks and anything after
// the number are not numbers. A value is then checked against its range,
// and the messages quote the range in plain numbers ("from 0 to 14400").
#ifndef MORVANE_HOST_RUN_OPTION_TEXT_H
#define MORVANE_HOST_RUN_OPTION_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/frame_rate.h"
#include "host/frame/frame_canvas.h"

namespace morvane::host {

struct NumberRange {
    double min = 0;
    double max = 0;
    bool minExcluded = false;  // values must be greater than min
    bool whole = false;        // only whole numbers
};

// The value of a decimal number as described above, nullopt for any other
// text. A number too large for a double reads as an infinity (which no
// range holds), one too small as 0.
std::optional<double> ParseDecimal(std::string_view text);

// "a number from 0 to 14400", "a whole number from 1 to 240", "a number
// greater than 0 and at most 1000000": the range as help and messages
// give it.
std::string DescribeRange(const NumberRange& range);

// The number in `text` when it is one in range; otherwise nullopt and
// *why says what is wrong, quoting the text: "'abc' is not a number",
// "'2.5' is not a whole number", "'1e18' is out of range: give a number
// from 0 to 14400".
std::optional<double> CheckNumber(std::string_view text, const NumberRange& range,
                                  std::string* why);

// The rate in `text` (analysis/frame_rate.h: "30", "29.97",
// "30000/1001") when it is one from 1 to maxPerSecond a second; otherwise
// nullopt and *why says what is wrong: "'abc' is not a rate (write 30,
// 29.97 or 30000/1001)", "'300' is out of range: give a rate from 1 to
// 240".
std::optional<FrameRate> CheckFrameRate(std::string_view text, int maxPerSecond, std::string* why);

inline constexpr std::int32_t kMinFrameSide = 16;

// "1920x1080" -> 1920 by 1080; both even, kMinFrameSide..kMaxCanvasSide.
// nullopt if not.
std::optional<FrameSize> ParseFrameSize(const std::string& text);

// "#RRGGBB", "RRGGBB" (opaque), "0xAARRGGBB" or "AARRGGBB". nullopt if not.
std::optional<std::uint32_t> ParseColour(const std::string& text);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_OPTION_TEXT_H
