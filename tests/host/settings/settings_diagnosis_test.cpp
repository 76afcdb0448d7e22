// The settings check against the module's own reader: the values are the
// module's, and each mistake is one warning on the line it is on.
#include "host/settings/settings_diagnosis.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ini/ini_reader.h"
#include "tests/support/utf16_text.h"

namespace morvane::host {
namespace {

// The result only points into the string, so the string must outlive its use; a test parameter or
// a named local does. The length comes from size(), not from a terminator, because UTF-16 text has
// zero bytes inside it.
std::span<const std::byte> Bytes(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

struct Expected {
    // Counted from 1; 0 marks a warning about the file as a whole, such as a section that is not
    // there.
    std::size_t line;
    std::string part;  // a part of the warning's text
};

struct DiagnosisCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    std::string file;
    // In the order the diagnosis must give them, since they are compared index by index; empty
    // means the file must raise no warning.
    std::vector<Expected> warnings;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Failures then print the case's short name instead of its raw bytes.
void PrintTo(const DiagnosisCase& c, std::ostream* out) {
    *out << c.name;
}

// One table feeds the three tests below, so a new row is checked for its warnings, for its values
// and for printable text at once.
class SettingsDiagnosisTable : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(SettingsDiagnosisTable, WarnsOncePerMistakeOnItsLine) {
    const SettingsDiagnosis diagnosis = DiagnoseSettings(Bytes(GetParam().file));
    const std::vector<Expected>& expected = GetParam().warnings;
    // An assertion, not an expectation, because the loop below indexes both lists by the same i
    // and would run past the shorter one. The lambda runs only when the sizes differ, and lists
    // what was really found.
    ASSERT_EQ(diagnosis.warnings.size(), expected.size()) << [&] {
        std::string all;
        for (const SettingsWarning& warning : diagnosis.warnings) {
            all += std::to_string(warning.line) + ": " + warning.text + "\n";
        }
        return all;
    }();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(diagnosis.warnings[i].line, expected[i].line) << diagnosis.warnings[i].text;
        // Only a part is searched for, so a row can leave out wording that other rows already
        // cover.
        EXPECT_NE(diagnosis.warnings[i].text.find(expected[i].part), std::string::npos)
            << diagnosis.warnings[i].text;
    }
}

// The expected value is not written in the table but taken from the module's reader on the same
// bytes, so the two cannot drift apart. With DrawRatio=4294967746, for example, both must give
// 450, which is the number less 2^32.
TEST_P(SettingsDiagnosisTable, ValuesAreWhatTheModuleReads) {
    const SettingsDiagnosis diagnosis = DiagnoseSettings(Bytes(GetParam().file));
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        // values and kSettingsKeys share one order, so index i means the same key in both. The
        // default goes to the reader too, as it decides the result for a key that is absent or
        // empty.
        EXPECT_EQ(diagnosis.values[i].value,
                  ReadIniUnsigned(Bytes(GetParam().file), MORVANE_SETTINGS_SECTION,
                                  kSettingsKeys[i].name, kSettingsKeys[i].defaultValue))
            << kSettingsKeys[i].name;
    }
}

TEST_P(SettingsDiagnosisTable, WarningsAreOneLineOfPrintableText) {
    // The loop runs over a member of the returned temporary, and the language keeps the whole
    // temporary alive until the loop ends. A function call put in between that returned a
    // reference would lose that.
    for (const SettingsWarning& warning : DiagnoseSettings(Bytes(GetParam().file)).warnings) {
        for (const char c : warning.text) {
            // Newlines and escape characters fail the first comparison. Bytes from 0x80 up fail
            // one or the other, depending on whether char is signed on the platform.
            EXPECT_TRUE(c >= ' ' && c < 0x7F) << warning.text;
        }
    }
}

// Some rows rest on arithmetic. -2147483649 wraps to 2^32 - 2147483649 = 2147483647 and -1 to
// 0xFFFFFFFF, while -0 is plain zero and raises nothing. Twenty-nine zeros and a 5 make 30
// characters; the reader stops after 29, so the 5 is lost and the value is 0. In 0X1F the number
// ends at the capital X, leaving 0. In SectionTwice the unknown key Speed gets no warning of its
// own, because the second header's warning already covers what stands under it.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsDiagnosisTable,
    ::testing::Values(
        DiagnosisCase{"Clean",
                      "; mine\n[Morvane]\nBallColour=0xFF0000FF\nDrawRatio = 700 ; bigger\n"
                      "LeftColour='5'\nStrechBall=0;off\n",
                      {}},
        DiagnosisCase{"NamesInAnyCase", "[morVANE]\nballcolour=5\nSTRECHBALL=0\n", {}},
        DiagnosisCase{"OtherSectionsAreNotOurs", "[Other]\nFoo=1\n[Morvane]\n[Next]\nBar 2\n", {}},
        DiagnosisCase{"HashLineWithoutEquals", "[Morvane]\n# the size\nDrawRatio=5\n", {}},
        DiagnosisCase{"EmptyFile", "", {{0, "no [Morvane] section; every setting takes its"}}},
        DiagnosisCase{"SectionASlipAway",
                      "[Morvan]\nBallColour=1\n",
                      {{0, "no [Morvane] section ('[Morvan]' on line 1 is not it)"}}},
        DiagnosisCase{"HeaderWithoutBracket",
                      "[Morvane\nBallColour=1\n",
                      {{0, "no [Morvane] section"},
                       {1, "'[Morvane' is not a section header (it has no ']')"},
                       {2, "BallColour stands before"}}},
        DiagnosisCase{"KeyBeforeTheHeader",
                      "DrawRatio=5\n[Morvane]\n",
                      {{1, "DrawRatio stands before the [Morvane] header; the module ignores it"}}},
        DiagnosisCase{"MisspeltStretch",
                      "[Morvane]\nStretchBall=0\n",
                      {{2, "unknown key 'StretchBall' (did you mean StrechBall?)"}}},
        DiagnosisCase{
            "AmericanColor", "[Morvane]\nLeftColor=5\n", {{2, "(did you mean LeftColour?)"}}},
        DiagnosisCase{"UnknownAndFar",
                      "[Morvane]\nSpeed=5\n",
                      {{2,
                        "unknown key 'Speed'; the module reads only BallColour, LeftColour, "
                        "RightColour, DrawRatio and StrechBall"}}},
        DiagnosisCase{"HashColour",
                      "[Morvane]\nBallColour=#FF0000\n",
                      {{2,
                        "BallColour value '#FF0000' is not a number; the module uses "
                        "0x00000000 (write colours as 0xAARRGGBB: 0xFFFF0000)"}}},
        DiagnosisCase{"QuotedThenComment",
                      "[Morvane]\nDrawRatio=\"700\" ; bigger\n",
                      {{2,
                        "is not a number; the module uses 0 (quotes count only around the "
                        "whole value)"}}},
        DiagnosisCase{"TrailingJunk",
                      "[Morvane]\n\nDrawRatio=450px\n",
                      {{3,
                        "DrawRatio value '450px' has 'px' after the number; the module uses "
                        "450"}}},
        DiagnosisCase{"UpperCasePrefix",
                      "[Morvane]\nDrawRatio=0X1F\n",
                      {{2,
                        "has 'X1F' after the number; the module uses 0 (write the prefix in "
                        "lower case: 0x)"}}},
        DiagnosisCase{"HexWithoutPrefix",
                      "[Morvane]\nDrawRatio=1F\n",
                      {{2, "the module uses 1 (write hexadecimal as 0x1F)"}}},
        DiagnosisCase{"WordForASwitch",
                      "[Morvane]\nStrechBall=on\n",
                      {{2, "is not a number; the module uses 0 (write 1 for on, 0 for off)"}}},
        DiagnosisCase{"MoreThan32Bits",
                      "[Morvane]\nDrawRatio=4294967746\n",
                      {{2, "does not fit in 32 bits; the module uses 450"}}},
        DiagnosisCase{"PastTheCharactersRead",
                      "[Morvane]\nDrawRatio=" + std::string(29, '0') + "5\n",
                      {{2, "is longer than the 29 characters the module reads; it uses 0"}}},
        DiagnosisCase{"EmptyValue",
                      "[Morvane]\nBallColour=\n",
                      {{2, "BallColour has no value; the module uses the default 0x80505050"}}},
        DiagnosisCase{"EmptyQuotes",
                      "[Morvane]\nBallColour=''\n",
                      {{2, "has no value; the module uses the default"}}},
        DiagnosisCase{"KeyTwice",
                      "[Morvane]\nDrawRatio=5\nballcolour=1\ndrawratio=6\n",
                      {{4, "DrawRatio is set again; the module uses the first, on line 2"}}},
        DiagnosisCase{"SectionTwice",
                      "[Morvane]\nDrawRatio=5\n[Other]\n[Morvane]\nBallColour=1\nSpeed=2\n",
                      {{4,
                        "a second [Morvane] section; the module reads only the first, on "
                        "line 1"}}},
        DiagnosisCase{"NotAKeyLine",
                      "[Morvane]\nDrawRatio 5\n",
                      {{2, "'DrawRatio 5' is not a key line (it has no '='); the module ignores"}}},
        DiagnosisCase{"ControlCharactersEscaped",
                      "[Morvane]\nDrawRatio=4\x1b[2J\n",
                      {{2, "DrawRatio value '4\\x1B[2J' has '[2J' after the number"}}},
        DiagnosisCase{"LongTextCut",
                      "[Morvane]\n" + std::string(500, 'k') + "=1\n",
                      {{2, "unknown key '" + std::string(40, 'k') + "...'"}}},
        DiagnosisCase{"Utf16",
                      test::Utf16Text("[Morvane]\r\nDrawRatio=5\r\nStretchBall=0\r\n"),
                      {{3, "did you mean StrechBall?"}}},
        DiagnosisCase{
            "SeveralInFileOrder",
            "DrawRatio=1\n[Morvane]\nFoo=1\nBallColour=#123456\nBallColour=1\n",
            {{1, "stands before"}, {3, "unknown key 'Foo'"}, {4, "0xFF123456"}, {5, "set again"}}},
        // Negative values: read as 32 bits without a sign, beyond -2^31 as
        // much out of range as beyond 2^32 - 1.
        DiagnosisCase{"NegativeBeyond32Bits",
                      "[Morvane]\nStrechBall=-2147483649\n",
                      {{2,
                        "StrechBall value '-2147483649' does not fit in 32 bits; the module "
                        "uses 2147483647"}}},
        DiagnosisCase{"NegativeAtTheEdge",
                      "[Morvane]\nDrawRatio=-2147483648\n",
                      {{2,
                        "is negative; the module reads 32 bits without a sign and uses "
                        "2147483648"}}},
        DiagnosisCase{"NegativeColour",
                      "[Morvane]\nLeftColour=-1\n",
                      {{2,
                        "LeftColour value '-1' is negative; the module reads 32 bits without a "
                        "sign and uses 0xFFFFFFFF"}}},
        DiagnosisCase{"NegativeZero", "[Morvane]\nDrawRatio=-0\n", {}},
        DiagnosisCase{"SixDigitColour",
                      "[Morvane]\nRightColour=0xFF00FF ; magenta\n",
                      {{2,
                        "RightColour value '0xFF00FF ; magenta' has six hex digits, so its alpha "
                        "is 00: invisible over a transparent background; the module uses "
                        "0x00FF00FF (for an opaque colour write 0xFFFF00FF)"}}},
        DiagnosisCase{"EightDigitTransparentColour", "[Morvane]\nRightColour=0x00FF00FF\n", {}},
        DiagnosisCase{"SixDigitNumberIsNoColour", "[Morvane]\nDrawRatio=0x0001F4\n", {}}),
    [](const ::testing::TestParamInfo<DiagnosisCase>& param) { return param.param.name; });

struct FloodCase {
    const char* name;
    std::string file;
    // The warnings kept and the count of the rest, by kind.
    std::vector<std::pair<SettingsMistake, std::size_t>> kept;
    // Kinds left out of either list are expected to count zero.
    std::vector<std::pair<SettingsMistake, std::size_t>> unshown;
};

void PrintTo(const FloodCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds the long inputs; zero times gives an empty string.
std::string Repeated(const std::string& line, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

class SettingsFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(SettingsFlood, KeepsAScreenfulOfEachKindAndCountsTheRest) {
    const FloodCase& c = GetParam();
    const SettingsDiagnosis diagnosis = DiagnoseSettings(Bytes(c.file));
    // One counter for each kind, indexed by the enum's value. The braces set them to zero, without
    // which the increments below would start from garbage.
    std::array<std::size_t, kSettingsMistakeKinds> kept{};
    for (const SettingsWarning& warning : diagnosis.warnings) {
        ++kept[static_cast<std::size_t>(warning.kind)];
    }
    // The row's short list is spread into a full array of the same shape, so that the comparison
    // also catches a warning of a kind the row does not mention.
    std::array<std::size_t, kSettingsMistakeKinds> expectedKept{};
    for (const auto& [kind, count] : c.kept) {
        expectedKept[static_cast<std::size_t>(kind)] = count;
    }
    std::array<std::size_t, kSettingsMistakeKinds> expectedUnshown{};
    for (const auto& [kind, count] : c.unshown) {
        expectedUnshown[static_cast<std::size_t>(kind)] = count;
    }
    // Whole arrays are compared: a warning filed under the wrong kind fails here even when the
    // total is right.
    EXPECT_EQ(kept, expectedKept);
    EXPECT_EQ(diagnosis.unshown, expectedUnshown);
    // The warnings kept are the first ones, in the file's order.
    for (std::size_t i = 1; i < diagnosis.warnings.size(); ++i) {
        // Strictly rising, since each offending line in these files earns one warning. Had later
        // warnings pushed out earlier ones, or had the kinds been grouped together, the mixed file
        // would break this order. Starting at 1 keeps the i - 1 index valid.
        EXPECT_LT(diagnosis.warnings[i - 1].line, diagnosis.warnings[i].line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFlood,
    ::testing::Values(FloodCase{"MegabyteOfX",
                                "[Morvane]\n" + Repeated("x\n", 1 << 19),
                                {{SettingsMistake::kNotAKeyLine, kMaxWarningsPerKind}},
                                {{SettingsMistake::kNotAKeyLine, (1 << 19) - kMaxWarningsPerKind}}},
                      FloodCase{"TwoKindsCountedApart",
                                "[Morvane]\n" + Repeated("Speed=1\nx\n", 30),
                                {{SettingsMistake::kUnknownKey, kMaxWarningsPerKind},
                                 {SettingsMistake::kNotAKeyLine, kMaxWarningsPerKind}},
                                {{SettingsMistake::kUnknownKey, 30 - kMaxWarningsPerKind},
                                 {SettingsMistake::kNotAKeyLine, 30 - kMaxWarningsPerKind}}},
                      FloodCase{"AScreenfulIsAllShown",
                                "[Morvane]\n" + Repeated("x\n", kMaxWarningsPerKind),
                                {{SettingsMistake::kNotAKeyLine, kMaxWarningsPerKind}},
                                {}}),
    [](const ::testing::TestParamInfo<FloodCase>& param) { return param.param.name; });

TEST(SettingsDiagnosis, EachValueNamesTheLineItComesFrom) {
    const std::string file =
        "[Morvane]\nDrawRatio=700\n\nBallColour=\nballcolour=5\nStrechBall=0\n";
    const SettingsDiagnosis diagnosis = DiagnoseSettings(Bytes(file));
    // BallColour, LeftColour, RightColour, DrawRatio, StrechBall.
    const std::size_t lines[] = {0, 0, 0, 2, 6};
    // In the order of kSettingsKeys, as are the line numbers above. Both arrays need an entry for
    // each key, or the loop reads past their end.
    const std::uint32_t values[] = {MORVANE_DEFAULT_BALL_COLOUR, MORVANE_DEFAULT_LEFT_COLOUR,
                                    MORVANE_DEFAULT_RIGHT_COLOUR, 700, 0};
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        EXPECT_EQ(diagnosis.values[i].line, lines[i]) << kSettingsKeys[i].name;
        EXPECT_EQ(diagnosis.values[i].value, values[i]) << kSettingsKeys[i].name;
    }
}

}  // namespace
}  // namespace morvane::host
