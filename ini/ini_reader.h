// Reading one unsigned integer from the text of an INI file.
//
// This is the module's own reader for platforms without the Windows
// profile functions; it gives the values that the Windows call gives for
// the module's keys. It is a pure function over the file's bytes: no
// allocation, no state, any input of any size.
//
// Text and lines. The file's text and its lines are read as
// ini/ini_text.h and ini/ini_lines.h describe: UTF-8 or UTF-16 by the
// byte-order mark, lines ending at CR, LF or CRLF, blanks trimmed, section
// headers "[name]", comments "; text" and key lines "key = value". Non-ASCII
// characters are compared exactly; only ASCII letters match without regard
// to case.
//
// Lookup. Section and key names match without regard to ASCII case. Only
// the first section with the wanted name is searched (later sections of
// the same name are ignored), and in it the first key line with the wanted
// name gives the value. A missing section or key gives the default.
//
// Value. A matching pair of quotes ('"' or '\'') around the value is
// stripped. An empty value gives the default. Only the first 29 characters
// are parsed: leading blanks are skipped, then an optional '+' or '-', then
// an optional lower-case base prefix "0x" (16), "0o" (8) or "0b" (2);
// upper-case "0X" is no prefix, so "0X1F" reads as 0. Digits of the base
// (hexadecimal letters in either case) are accumulated modulo 2^32 up to
// the first character that is not one; a '-' negates modulo 2^32. A value
// with no digits at all gives 0, not the default.
//
//   "123" -> 123   "-1" -> 4294967295   "0x1F" -> 31   "0X1F" -> 0
//   "017" -> 17    "12abc" -> 12        "abc" -> 0     "4294967297" -> 1
//   "\"42\"" -> 42 "5 ; note" -> 5
#ifndef MORVANE_INI_INI_READER_H
#define MORVANE_INI_INI_READER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ini/ini_text.h"

namespace morvane {

// Characters of a value that are parsed; the rest is ignored.
inline constexpr std::size_t kIniValueCharactersParsed = 29;

// The value of `key` in the first section named `section` of the INI text
// `file`, or `defaultValue` when the section, the key or the value is
// missing.
std::uint32_t ReadIniUnsigned(std::span<const std::byte> file, std::string_view section,
                              std::string_view key, std::uint32_t defaultValue);

// How a value reads as a number, and how much of it was read.
struct IniNumber {
    std::uint32_t value = 0;
    std::size_t end = 0;     // the first unit not read: a non-digit, or the 30th unit
    std::size_t digits = 0;  // digits read; 0 means the value is not a number (it reads as 0)
    bool wrapped = false;    // the digits stand for more than 2^32 - 1; value is modulo 2^32
};

// Reads the value in `range` of `text` as "Value" above describes (the range holds
// the value after it has been found, trimmed and unquoted).
IniNumber ParseIniNumber(const IniText& text, IniRange range);

// How a value's text reads as a number ("Value" above, after the value
// has been found, trimmed and unquoted; at most 29 characters of `text` are
// read). Empty text gives 0 here; the empty-value default is decided by
// ReadIniUnsigned.
std::uint32_t ParseIniUnsigned(std::string_view text);

}  // namespace morvane

#endif  // MORVANE_INI_INI_READER_H
