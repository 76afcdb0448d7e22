/*
 * Looks up one unsigned number in INI text. ReadIniUnsigned walks the lines through IniLines until
 * a key matches, and ParseIniNumber turns that key's value into a number, giving some result for
 * whatever text it gets. The parser also reports where it stopped, how many digits it took and
 * whether the total wrapped, which the lookup ignores. Nothing is kept between calls, so each
 * lookup scans from the start of the file.
 */
#include "ini/ini_reader.h"

#include <algorithm>
#include <limits>

#include "ini/ini_lines.h"

namespace morvane {
namespace {

// The digit's value, or 36 (more than any base) for a non-digit.
unsigned DigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<unsigned>(c - U'0');
    }
    if (c >= U'a' && c <= U'z') {
        return static_cast<unsigned>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'Z') {
        return static_cast<unsigned>(c - U'A') + 10;
    }
    return 36;
}

}  // namespace

IniNumber ParseIniNumber(const IniText& text, IniRange range) {
    // The limit covers leading blanks, the sign and the base prefix too, not just the digits.
    const std::size_t end = range.begin + std::min(range.size(), kIniValueCharactersParsed);
    std::size_t i = range.begin;
    while (i < end && IsIniBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < end && (text[i] == U'+' || text[i] == U'-')) {
        negative = text[i] == U'-';
        ++i;
    }
    unsigned base = 10;
    // A bare "0x" still counts as a prefix: it is skipped and the result is 0 with no digits.
    if (i + 1 < end && text[i] == U'0') {
        // Lower case only: "0X1F" is the decimal 0 followed by junk.
        const char32_t marker = text[i + 1];
        if (marker == U'x') {
            base = 16;
        } else if (marker == U'o') {
            base = 8;
        } else if (marker == U'b') {
            base = 2;
        }
        if (base != 10) {
            i += 2;
        }
    }
    IniNumber number;
    std::uint32_t total = 0;
    for (; i < end; ++i) {
        const unsigned digit = DigitValue(text[i]);
        if (digit >= base) {
            break;
        }
        // Tested before the multiplication, while the old total is intact. In decimal, 429496729
        // followed by 5 still fits, but followed by 6 it sets the flag and the total becomes 0.
        if (total > (std::numeric_limits<std::uint32_t>::max() - digit) / base) {
            number.wrapped = true;
        }
        total = total * base + digit;  // modulo 2^32
        ++number.digits;
    }
    // A minus sign wraps as well, without setting the flag: "-1" gives 4294967295.
    number.value = negative ? 0u - total : total;
    number.end = i;
    return number;
}

std::uint32_t ReadIniUnsigned(std::span<const std::byte> file, std::string_view section,
                              std::string_view key, std::uint32_t defaultValue) {
    const IniText text = IniText::OfFile(file);
    IniLines lines(text);
    bool inWantedSection = false;
    IniLine line;
    // Until the section is found only headers are fetched; after that every line is, so that the
    // next header can end the search.
    while (inWantedSection ? lines.Next(line) : lines.NextSection(line)) {
        if (line.kind == IniLineKind::kSection) {
            if (inWantedSection) {
                // Only the first section of that name is searched.
                return defaultValue;
            }
            inWantedSection = IniNameEquals(text, line.name, section);
        } else if (inWantedSection && line.kind == IniLineKind::kKey &&
                   IniNameEquals(text, line.name, key)) {
            // Only an empty value falls back to the default; a value without a leading number,
            // such as "abc", gives 0.
            if (line.value.empty()) {
                return defaultValue;
            }
            return ParseIniNumber(text, line.value).value;
        }
    }
    return defaultValue;
}

std::uint32_t ParseIniUnsigned(std::string_view text) {
    const IniText bytes(reinterpret_cast<const std::byte*>(text.data()), text.size(),
                        IniEncoding::kBytes);
    return ParseIniNumber(bytes, IniRange{0, text.size()}).value;
}

}  // namespace morvane
