/*
 * Feeds INI text held in memory to ReadIniUnsigned, and digit strings straight to
 * ParseIniUnsigned, and checks the number that comes back. Two tables carry most of the load: one
 * varies the value after a fixed section and key, the other varies the whole file around a fixed
 * lookup. Both go through Read, which turns text into bytes and supplies a recognisable default,
 * so a missing value can be told from a value that parses to 0. The remaining tests cover section
 * and key matching and the limit on how many characters of a value count.
 */
#include "ini/ini_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tests/support/utf16_text.h"

namespace morvane {
namespace {

using test::Utf16Text;

// No table row writes this number as a value, so getting it back means the reader fell back to the
// default. A plain 0 would not do, because text such as "abc" parses to 0.
constexpr std::uint32_t kDefault = 0x00DEFA17u;

// Appends rather than chaining operator+, which GCC 12 misreads at -O3.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        out.append(part);
    }
    return out;
}

// Passes the characters to the reader as bytes without copying them. The length comes from the
// string_view, so NUL bytes inside a std::string reach the reader; a bare literal would be cut at
// its first NUL. The default section and key are the ones both tables look up.
std::uint32_t Read(std::string_view file, std::string_view section = "Morvane",
                   std::string_view key = "BallColour") {
    return ReadIniUnsigned(std::as_bytes(std::span(file.data(), file.size())), section, key,
                           kDefault);
}

// The value is a C string, so a row here cannot contain a NUL byte; such input belongs in
// FileCase.
struct ValueCase {
    const char* value;
    std::uint32_t expected;
};

// GoogleTest prints the parameter with this when a case fails. The quotes keep empty and blank
// values visible.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << '"' << c.value << '"';
}

class IniValue : public ::testing::TestWithParam<ValueCase> {};

// Every value is read from "[Morvane]\nBallColour=<value>\n".
TEST_P(IniValue, ParsesLikeTheWindowsReader) {
    const std::string file = Join({"[Morvane]\nBallColour=", GetParam().value, "\n"});
    EXPECT_EQ(Read(file), GetParam().expected);
}

// Results are taken modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, 9999999999 less twice 2^32
// gives 1410065407, and -0x10 gives 2^32 - 16 = 4294967280. Only the lower-case prefixes 0x, 0o
// and 0b select a base, so "0X1F" stops at the X with 0 and "017" is decimal 17. Parsing stops at
// the first character that is no digit of the base: "0b102" reads binary 10, which is 2. One sign
// is accepted, so "+-1" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, IniValue,
    ::testing::Values(ValueCase{"123", 123}, ValueCase{"-1", 4294967295u}, ValueCase{"0x1F", 31},
                      ValueCase{"0X1F", 0}, ValueCase{"017", 17}, ValueCase{"12abc", 12},
                      ValueCase{"abc", 0}, ValueCase{"4294967297", 1}, ValueCase{"\"42\"", 42},
                      ValueCase{"5 ; note", 5}, ValueCase{"+7", 7}, ValueCase{"-0", 0},
                      ValueCase{"0o17", 15}, ValueCase{"0O17", 0}, ValueCase{"0b101", 5},
                      ValueCase{"0B101", 0}, ValueCase{"0b102", 2}, ValueCase{"0o78", 7},
                      ValueCase{"0xffFFffFF", 4294967295u}, ValueCase{"0x1g", 1},
                      ValueCase{"0x", 0}, ValueCase{"-0x10", 4294967280u}, ValueCase{"+-1", 0},
                      ValueCase{"-", 0}, ValueCase{"08", 8}, ValueCase{"9999999999", 1410065407u},
                      ValueCase{"2147483648", 2147483648u}, ValueCase{"-2147483648", 2147483648u},
                      // Quotes: a matching pair is stripped, a lone or mismatched one is text.
                      ValueCase{"'42'", 42}, ValueCase{"\"42", 0}, ValueCase{"\"42'", 0},
                      ValueCase{"\"", 0}, ValueCase{"\" 42\"", 42}, ValueCase{"\"\"", kDefault},
                      ValueCase{"''", kDefault},
                      // Empty values give the default; blank ones are empty after trimming.
                      ValueCase{"", kDefault}, ValueCase{" \t ", kDefault},
                      // Only 29 characters count: 28 zeros and a 1, then 29 zeros and a 1.
                      ValueCase{"00000000000000000000000000001", 1},
                      ValueCase{"000000000000000000000000000001", 0}, ValueCase{"=5", 0},
                      ValueCase{"5=6", 5}, ValueCase{"\t 9 \t", 9}));

// The file is a std::string so that a row can hold NUL bytes and UTF-16 text.
struct FileCase {
    const char* name;
    std::string file;
    std::uint32_t expected;
};

// Prints the name alone, since some files hold control bytes or more than 100000 characters.
std::ostream& operator<<(std::ostream& out, const FileCase& c) {
    return out << c.name;
}

class IniFileText : public ::testing::TestWithParam<FileCase> {};

TEST_P(IniFileText, FindsBallColourInSectionMorvane) {
    EXPECT_EQ(Read(GetParam().file), GetParam().expected);
}

// A comment line of 100002 bytes with its semicolon and line end, long enough to overrun a reader
// that keeps lines in a small fixed buffer.
std::string LongComment() {
    return Join({";", std::string(100000, 'x'), "\n"});
}

// The control-character literal is split after \x1f because the B of BallColour is a hex digit and
// would join the escape; the 7 after \x04 is split off for the same reason. The NUL row passes its
// length, 25, since the literal would otherwise end at the first NUL. In the odd-byte row the
// stray "7" is half a UTF-16 unit and must be dropped, giving 3 and not 37. substr(2) removes the
// two-byte mark, leaving text that is read as single bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, IniFileText,
    ::testing::Values(
        FileCase{"EmptyFile", "", kDefault}, FileCase{"NoSection", "BallColour=5\n", kDefault},
        FileCase{"OtherSection", "[Other]\nBallColour=5\n", kDefault},
        FileCase{"OtherKey", "[Morvane]\nLeftColour=5\n", kDefault},
        FileCase{"CaseInsensitive", "[morVANE]\nballCOLOUR=5\n", 5},
        FileCase{"TrimmedEverywhere", "  [  Morvane \t]  \n\t BallColour \t=\t 9 \t\n", 9},
        FileCase{"ControlCharactersTrimmed",
                 std::string("\x01[Morvane]\x02\n\x1f"
                             "BallColour\x03=\x04"
                             "7\x05\n"),
                 7},
        FileCase{"NulBytesAreControlCharacters", std::string("[Morvane]\0\nBallColour=7\0\n", 25),
                 7},
        FileCase{"HeaderRunsToLastBracket", "[Morvane] ]\nBallColour=5\n", kDefault},
        FileCase{"TextAfterHeader", "[Morvane] remark\nBallColour=5\n", 5},
        FileCase{"HeaderWithoutBracketIsNoHeader", "[Morvane\nBallColour=5\n", kDefault},
        FileCase{"KeyBeforeAnySection", "BallColour=5\n[Morvane]\n", kDefault},
        FileCase{"OnlyFirstSectionSearched",
                 "[Morvane]\nLeftColour=1\n[Other]\nBallColour=2\n[MORVANE]\nBallColour=3\n",
                 kDefault},
        FileCase{"FirstSectionWinsOverLater", "[Morvane]\nBallColour=1\n[Morvane]\nBallColour=2\n",
                 1},
        FileCase{"FirstKeyWins", "[Morvane]\nBallColour=1\nballcolour=2\n", 1},
        FileCase{"FirstKeyWinsEvenWhenEmpty", "[Morvane]\nBallColour=\nBallColour=2\n", kDefault},
        FileCase{"CommentLineNeverMatches", "[Morvane]\n;BallColour=1\n  ; BallColour=2\n",
                 kDefault},
        FileCase{"KeyAfterComment", "[Morvane]\n;BallColour=1\nBallColour=2\n", 2},
        FileCase{"KeyWithoutEqualsDoesNotCount", "[Morvane]\nBallColour\nBallColour=4\n", 4},
        FileCase{"KeyWithoutEqualsAlone", "[Morvane]\nBallColour 4\n", kDefault},
        FileCase{"SpaceInsideKeyName", "[Morvane]\nBall Colour=4\n", kDefault},
        FileCase{"CarriageReturnLines", "[Morvane]\rLeftColour=1\rBallColour=6\r", 6},
        FileCase{"CrLfLines", "[Morvane]\r\nLeftColour=1\r\nBallColour=6\r\n", 6},
        FileCase{"MixedLineEnds", "[Other]\n\r\n\r[Morvane]\r\n\nBallColour=6", 6},
        FileCase{"NoFinalLineEnd", "[Morvane]\nBallColour=6", 6},
        FileCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF[Morvane]\r\nBallColour=8\r\n", 8},
        FileCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", kDefault},
        FileCase{"Utf16LittleEndian", Utf16Text("[Morvane]\r\nBallColour=0x10\r\n", false), 16},
        FileCase{"Utf16BigEndian", Utf16Text("[Morvane]\nBallColour=-2\n", true), 4294967294u},
        FileCase{"Utf16OddTrailingByte", Join({Utf16Text("[Morvane]\nBallColour=3", false), "7"}),
                 3},
        FileCase{"Utf16WithoutMarkIsBytes", Utf16Text("[Morvane]\nBallColour=3\n", false).substr(2),
                 kDefault},
        FileCase{"LongLinesBeforeTheKey",
                 Join({LongComment(), "[Morvane]\n", LongComment(), "BallColour=11\n"}), 11},
        FileCase{"LongValueOnlyItsStartCounts",
                 Join({"[Morvane]\nBallColour=", std::string(100000, '0'), "5\n"}), 0},
        FileCase{"LongSectionName", Join({"[", std::string(100000, 'M'), "]\nBallColour=5\n"}),
                 kDefault}));

// The last lookup must stop at the end of [A]: running on into [B] would find j=3 instead of
// giving the default.
TEST(ReadIniUnsigned, MatchesTheRequestedSectionAndKey) {
    const std::string file = "[A]\nk=1\n[B]\nk=2\nj=3\n";
    EXPECT_EQ(Read(file, "a", "K"), 1u);
    EXPECT_EQ(Read(file, "B", "k"), 2u);
    EXPECT_EQ(Read(file, "B", "j"), 3u);
    EXPECT_EQ(Read(file, "A", "j"), kDefault);
}

TEST(ReadIniUnsigned, NonAsciiBytesCompareExactly) {
    // 0xC9 and 0xE9 are different characters to an ASCII case fold.
    EXPECT_EQ(Read("[\xC9]\nk=1\n", "\xC9", "k"), 1u);
    // In Latin-1 these bytes are the upper and lower case of one letter, so a fold that followed
    // the locale could match them and return 1.
    EXPECT_EQ(Read("[\xC9]\nk=1\n", "\xE9", "k"), kDefault);
}

// With 28 zeros the 7 is the 29th character and still counts; with 29 zeros it is the 30th and is
// ignored. Empty text gives 0 here, whereas ReadIniUnsigned gives its default for an empty value.
TEST(ParseIniUnsigned, ReadsAtMost29Characters) {
    EXPECT_EQ(kIniValueCharactersParsed, 29u);
    EXPECT_EQ(ParseIniUnsigned(std::string(28, '0') + "7"), 7u);
    EXPECT_EQ(ParseIniUnsigned(std::string(29, '0') + "7"), 0u);
    EXPECT_EQ(ParseIniUnsigned(""), 0u);
}

}  // namespace
}  // namespace morvane
