/*
 * Runs EscapeForTerminal over a table of texts and compares each result with the expected display
 * form. The instantiation at the end feeds the rows to the one TEST_P body, and a row's name
 * serves both as the test's name and as its printed form. In the table, printable text in valid
 * UTF-8 stays as it is, while control characters and bytes that are not valid UTF-8 become visible
 * escapes.
 */
#include "host/output/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::host {
namespace {

struct EscapeCase {
    std::string name;
    std::string text;
    std::string shown;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class EscapeForTerminalCases : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForTerminalCases, ShowsEveryByteSafely) {
    EXPECT_EQ(EscapeForTerminal(GetParam().text), GetParam().shown);
}

// The explicit length 5 keeps the text from ending at its NUL. Some literals are split because a
// hex escape takes in every hex digit after it: "\x9b" followed directly by "b" would be read as
// one escape. Names must be unique and without spaces, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeForTerminalCases,
    ::testing::Values(
        EscapeCase{"PlainName", "out/my song (live).flac", "out/my song (live).flac"},
        EscapeCase{"NewlineAndCarriageReturn", "a\nb\rc\td", "a\\nb\\rc\\td"},
        EscapeCase{"EscapeSequence", "x\x1b[2Jy", "x\\x1b[2Jy"},
        EscapeCase{"NulBellAndDelete", std::string("a\0b\a\x7f", 5), "a\\x00b\\x07\\x7f"},
        EscapeCase{"LettersOfOtherScripts", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5",
                   "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5"},
        // U+009B is the one-character CSI of 8-bit terminals.
        EscapeCase{"C1ControlInUtf8",
                   "a\xc2\x9b"
                   "31mb",
                   "a\\xc2\\x9b31mb"},
        EscapeCase{"NoBreakSpaceIsPrintable",
                   "a\xc2\xa0"
                   "b",
                   "a\xc2\xa0"
                   "b"},
        EscapeCase{"Latin1ByteIsNoUtf8", "caf\xe9", "caf\\xe9"},
        EscapeCase{"LoneCsiByte",
                   "a\x9b"
                   "b",
                   "a\\x9bb"},
        EscapeCase{"CutSequence", "a\xe6\x97", "a\\xe6\\x97"},
        EscapeCase{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
        EscapeCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        EscapeCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        EscapeCase{"BackslashStays", "C:\\music\\a.wav", "C:\\music\\a.wav"}),
    [](const ::testing::TestParamInfo<EscapeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace morvane::host
