// The command line's value parsers (host/run/option_text.h) on arbitrary
// text, each against a model written here from its header's description:
//
//   - ParseDecimal: the grammar as a regular expression, the value as
//     strtod reads it (the fuzzer runs in the C locale); CheckNumber: the
//     range and whole-number checks on that value, a message that quotes the
//     text and no 20-digit run in it (no bound printed in full), and an
//     accepted value that survives the "%.17g" text the option check hands
//     on to CLI11;
//   - ParseFrameSize: two runs of 1 to 5 digits around one 'x', both sides
//     even and within 16..8192;
//   - ParseColour: an optional '#' or "0x"/"0X", then 6 hex digits (made
//     opaque) or 8.
//
// Input: a range for CheckNumber (two doubles, two switches), then the text.
// Texts longer than kModelledLength are parsed but not modelled.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "host/frame/frame_canvas.h"
#include "host/run/option_text.h"

namespace {

using morvane::host::NumberRange;

constexpr std::size_t kModelledLength = 256;

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: '%s'\n", what, text.c_str());
    __builtin_trap();
}

bool SameDouble(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

std::optional<double> ModelDecimal(const std::string& text) {
    static const std::regex grammar("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    if (!std::regex_match(text, grammar)) {
        return std::nullopt;
    }
    return std::strtod(text.c_str(), nullptr);
}

void CheckNumbers(const std::string& text, const NumberRange& range) {
    const std::optional<double> model = ModelDecimal(text);
    const std::optional<double> parsed = morvane::host::ParseDecimal(text);
    if (model.has_value() != parsed.has_value() || (model && !SameDouble(*model, *parsed))) {
        Fail("ParseDecimal differs from the model", text);
    }
    std::string why;
    const std::optional<double> checked = morvane::host::CheckNumber(text, range, &why);
    const bool inRange = model && (!range.whole || std::floor(*model) == *model) &&
                         (range.minExcluded ? *model > range.min : *model >= range.min) &&
                         *model <= range.max;
    if (checked.has_value() != inRange ||
        (checked && (!SameDouble(*checked, *model) || !std::isfinite(*checked) || !why.empty()))) {
        Fail("CheckNumber differs from the model", text);
    }
    // The message quotes the text, then says what is wrong in plain numbers.
    const std::string quoted = "'" + text + "' is ";
    if (!checked && (why.rfind(quoted, 0) != 0 ||
                     std::regex_search(why.substr(quoted.size()), std::regex("[0-9]{20}")))) {
        Fail("CheckNumber's message", why);
    }
    if (checked) {
        char plain[40];
        std::snprintf(plain, sizeof(plain), "%.17g", *checked);
        std::string again;
        const std::optional<double> handed = morvane::host::CheckNumber(plain, range, &again);
        if (!handed || !SameDouble(*handed, *checked)) {
            Fail("the value handed on does not read back", plain);
        }
    }
}

bool IsDigits(const std::string& text, std::size_t from, std::size_t to) {
    if (to <= from || to - from > 5) {
        return false;
    }
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

void CheckFrameSize(const std::string& text) {
    const std::size_t x = text.find('x');
    std::optional<morvane::host::FrameSize> model;
    if (x != std::string::npos && IsDigits(text, 0, x) && IsDigits(text, x + 1, text.size())) {
        const int width = std::atoi(text.substr(0, x).c_str());
        const int height = std::atoi(text.substr(x + 1).c_str());
        const auto fits = [](int side) {
            return side >= morvane::host::kMinFrameSide && side <= morvane::host::kMaxCanvasSide &&
                   side % 2 == 0;
        };
        if (fits(width) && fits(height)) {
            model = morvane::host::FrameSize{width, height};
        }
    }
    const std::optional<morvane::host::FrameSize> parsed = morvane::host::ParseFrameSize(text);
    if (model.has_value() != parsed.has_value() ||
        (model && (model->width != parsed->width || model->height != parsed->height))) {
        Fail("ParseFrameSize differs from the model", text);
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void CheckColour(const std::string& text) {
    std::size_t start = 0;
    if (text.rfind("#", 0) == 0) {
        start = 1;
    } else if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        start = 2;
    }
    const std::size_t digits = text.size() - start;
    std::optional<std::uint32_t> model;
    if (digits == 6 || digits == 8) {
        std::uint32_t value = 0;
        bool hex = true;
        for (std::size_t i = start; i < text.size() && hex; ++i) {
            const int digit = HexValue(text[i]);
            hex = digit >= 0;
            value = value << 4 | static_cast<std::uint32_t>(hex ? digit : 0);
        }
        if (hex) {
            model = digits == 6 ? (value | 0xFF000000u) : value;
        }
    }
    if (morvane::host::ParseColour(text) != model) {
        Fail("ParseColour differs from the model", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    NumberRange range;
    range.min = input.ConsumeFloatingPoint<double>();
    range.max = input.ConsumeFloatingPoint<double>();
    range.minExcluded = input.ConsumeBool();
    range.whole = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();
    // libstdc++'s regular expressions recurse once per character matched;
    // longer texts only run the parsers themselves, for the sanitizers.
    if (text.size() > kModelledLength) {
        std::string why;
        morvane::host::CheckNumber(text, range, &why);
        morvane::host::ParseFrameSize(text);
        morvane::host::ParseColour(text);
        return 0;
    }
    CheckNumbers(text, range);
    CheckFrameSize(text);
    CheckColour(text);
    return 0;
}
