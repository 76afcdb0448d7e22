/*
 * Checks how INI text is split into lines and how numbers are read from values. LinesOf runs
 * IniLines over a text until Next returns false and copies each line's ranges into strings, so
 * whole results can be compared and printed. NextSection is tested on the same reader as Next
 * because the two share one position and one line count. The number table checks ParseIniNumber's
 * details and that ParseIniUnsigned gives the same value.
 */
#include "ini/ini_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_reader.h"

namespace morvane {
namespace {

IniText TextOf(std::string_view file) {
    return IniText::OfFile(std::as_bytes(std::span(file.data(), file.size())));
}

// The units of a range, as ASCII.
std::string Units(const IniText& text, IniRange range) {
    std::string out;
    for (std::size_t i = range.begin; i < range.end; ++i) {
        out += static_cast<char>(text[i]);
    }
    return out;
}

struct SeenLine {
    IniLineKind kind;
    std::size_t number;
    std::string name;
    std::string valueText;
    std::string value;
    bool operator==(const SeenLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenLine& line) {
    return out << "line " << line.number << " kind " << static_cast<int>(line.kind) << " name '"
               << line.name << "' valueText '" << line.valueText << "' value '" << line.value
               << "'";
}

std::vector<SeenLine> LinesOf(std::string_view file) {
    const IniText text = TextOf(file);
    IniLines lines(text);
    std::vector<SeenLine> seen;
    for (IniLine line; lines.Next(line);) {
        seen.push_back(SeenLine{line.kind, line.number, Units(text, line.name),
                                Units(text, line.valueText), Units(text, line.value)});
    }
    return seen;
}

TEST(IniLines, TellsEachKindAndCountsBlankLinesInTheNumbers) {
    const std::vector<SeenLine> expected{
        {IniLineKind::kSection, 1, "Morvane", "", ""},
        {IniLineKind::kComment, 3, "", "", ""},
        {IniLineKind::kKey, 4, "BallColour", "\"0x10\" ; x", "\"0x10\" ; x"},
        {IniLineKind::kKey, 5, "DrawRatio", "'450'", "450"},
        {IniLineKind::kOther, 6, "", "", ""},
        {IniLineKind::kOther, 7, "", "", ""},
        {IniLineKind::kKey, 8, "[No", "header", "header"},
        {IniLineKind::kSection, 9, "Other ]", "", ""},
    };
    EXPECT_EQ(LinesOf("  [ Morvane ] text\n\n ; BallColour=1\r\n BallColour = \"0x10\" ; x\r"
                      "DrawRatio='450'\nStrechBall 0\n[No header\n[No=header\n[Other ]]"),
              expected);
}

TEST(IniLines, LineEndsAreCrLfCrOrLfAndAFinalLineNeedsNone) {
    const std::vector<SeenLine> lines = LinesOf("a=1\r\n\rb=2\n\nc=3");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].number, 1u);
    EXPECT_EQ(lines[1].number, 3u);
    EXPECT_EQ(lines[2].number, 5u);
    EXPECT_EQ(lines[2].value, "3");
}

TEST(IniLines, NextSectionPassesOverOtherLinesAndKeepsCounting) {
    const IniText text = TextOf("a=1\n[Morvane\n; [x]\n\n [ One ] \nb=2\n[Two]");
    IniLines lines(text);
    IniLine line;
    ASSERT_TRUE(lines.NextSection(line));
    EXPECT_EQ(line.kind, IniLineKind::kSection);
    EXPECT_EQ(line.number, 5u);
    EXPECT_EQ(Units(text, line.name), "One");
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line.kind, IniLineKind::kKey);
    EXPECT_EQ(line.number, 6u);
    ASSERT_TRUE(lines.NextSection(line));
    EXPECT_EQ(line.number, 7u);
    EXPECT_EQ(Units(text, line.name), "Two");
    EXPECT_FALSE(lines.NextSection(line));
    EXPECT_FALSE(lines.Next(line));
}

TEST(IniLines, EmptyAndBlankTextsHaveNoLines) {
    EXPECT_TRUE(LinesOf("").empty());
    // The control character 0x01 counts as blank, just as spaces and tabs do.
    EXPECT_TRUE(LinesOf(" \t\r\n\n \x01").empty());
}

struct NumberCase {
    const char* value;
    std::uint32_t expected;
    std::size_t end;  // units read
    std::size_t digits;
    bool wrapped;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
    return out << '"' << c.value << '"';
}

class IniNumberParse : public ::testing::TestWithParam<NumberCase> {};

TEST_P(IniNumberParse, SaysWhereTheNumberEndsAndWhetherItWrapped) {
    const std::string_view value = GetParam().value;
    const IniText text = TextOf(value);
    const IniNumber number = ParseIniNumber(text, IniRange{0, text.size()});
    EXPECT_EQ(number.value, GetParam().expected);
    EXPECT_EQ(number.end, GetParam().end);
    EXPECT_EQ(number.digits, GetParam().digits);
    EXPECT_EQ(number.wrapped, GetParam().wrapped);
    // The plain reader must agree with the detailed one, even where the number wrapped.
    EXPECT_EQ(ParseIniUnsigned(value), number.value);
}

// The end counts leading spaces, the sign and the 0x prefix, but digits does not: " -1" ends at 3
// with one digit. Only a lower-case x starts hexadecimal, so "0X1F" stops after its 0. Values are
// kept modulo 2^32, and negating alone is not wrapping: "-1" gives 4294967295 unwrapped, while
// "-4294967297" first wraps to 1 and then negates to the same value.
INSTANTIATE_TEST_SUITE_P(
    Table, IniNumberParse,
    ::testing::Values(NumberCase{"450", 450, 3, 3, false}, NumberCase{"450px", 450, 3, 3, false},
                      NumberCase{"#FF0000", 0, 0, 0, false}, NumberCase{"0X1F", 0, 1, 1, false},
                      NumberCase{"0x1F", 31, 4, 2, false}, NumberCase{"0x", 0, 2, 0, false},
                      NumberCase{"-", 0, 1, 0, false}, NumberCase{" -1", 4294967295u, 3, 1, false},
                      NumberCase{"4294967295", 4294967295u, 10, 10, false},
                      NumberCase{"4294967296", 0, 10, 10, true},
                      NumberCase{"0x100000000", 0, 11, 9, true},
                      NumberCase{"-4294967297", 4294967295u, 11, 10, true},
                      NumberCase{"5 ; note", 5, 1, 1, false},
                      // 30 digits: the 30th is never read.
                      NumberCase{"000000000000000000000000000017", 1, 29, 29, false}));

}  // namespace
}  // namespace morvane
