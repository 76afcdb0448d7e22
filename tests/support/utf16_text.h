// INI test texts in UTF-16: ASCII text as UTF-16 code units, after the
// byte-order mark of the byte order asked for.
#ifndef MORVANE_TESTS_SUPPORT_UTF16_TEXT_H
#define MORVANE_TESTS_SUPPORT_UTF16_TEXT_H

#include <string>
#include <string_view>

namespace morvane::test {

inline std::string Utf16Text(std::string_view ascii, bool bigEndian = false) {
    std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (const char c : ascii) {
        if (bigEndian) {
            out += '\0';
            out += c;
        } else {
            out += c;
            out += '\0';
        }
    }
    return out;
}

}  // namespace morvane::test

#endif  // MORVANE_TESTS_SUPPORT_UTF16_TEXT_H
