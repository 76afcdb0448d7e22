// The command line's value parsers: numbers, frame sizes, colours.
#include "host/run/option_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace morvane::host {
namespace {

// Feeds tables of typed texts to the parsers for numbers, colours and frame sizes, and compares
// the parsed value or the refusal. Each table has a case struct, a printer that quotes the text in
// failure messages, and a fixture that only carries the parameter type. Numbers also have their
// refusal message checked word for word, and DescribeRange, whose wording those messages share,
// has a test of its own.
struct NumberCase {
    std::string text;
    NumberRange range;
    std::optional<double> value;
    std::string why;  // the message when refused
};

// The quotes make an empty text, or the space in ' 5', visible in a failure.
void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << "'" << c.text << "'";
}

// After the two bounds, the first flag shuts out the lower bound itself and the second asks for a
// whole number. So 0 passes as kSeconds but not as kGain, and 2.5 fails as kFps.
constexpr NumberRange kSeconds{0, 14400, false, false};
constexpr NumberRange kGain{0, 1e6, true, false};
constexpr NumberRange kFps{1, 240, false, true};

class CheckNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CheckNumberCases, AcceptsOnlyFiniteNumbersInRange) {
    const NumberCase& c = GetParam();
    std::string why;
    // Compared exactly, without tolerance, so 1e-9 must parse to the very double the compiler
    // makes of it. A refusal matches only an empty optional.
    EXPECT_EQ(CheckNumber(c.text, c.range, &why), c.value);
    // On success the message must still be empty, as it was before the call.
    EXPECT_EQ(why, c.why);
}

// Form is judged before range: 'abc' is not a number even where a whole one is wanted. Too large a
// number still is one, so 1e999 is out of range, while 1e-400 underflows to an accepted 0.
// Wholeness goes by value, not spelling: 3e1 and 60.0 pass as kFps.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CheckNumberCases,
    ::testing::Values(NumberCase{"42.5", kSeconds, 42.5, ""}, NumberCase{"0", kSeconds, 0.0, ""},
                      NumberCase{"14400", kSeconds, 14400.0, ""},
                      NumberCase{"+1.5e3", kSeconds, 1500.0, ""},
                      NumberCase{".5", kSeconds, 0.5, ""}, NumberCase{"5.", kSeconds, 5.0, ""},
                      NumberCase{"1e-400", kSeconds, 0.0, ""},
                      NumberCase{"nan", kSeconds, std::nullopt, "'nan' is not a number"},
                      NumberCase{"inf", kSeconds, std::nullopt, "'inf' is not a number"},
                      NumberCase{"-nan", kSeconds, std::nullopt, "'-nan' is not a number"},
                      NumberCase{"0x10", kSeconds, std::nullopt, "'0x10' is not a number"},
                      NumberCase{" 5", kSeconds, std::nullopt, "' 5' is not a number"},
                      NumberCase{"5 ", kSeconds, std::nullopt, "'5 ' is not a number"},
                      NumberCase{"1e", kSeconds, std::nullopt, "'1e' is not a number"},
                      NumberCase{".", kSeconds, std::nullopt, "'.' is not a number"},
                      NumberCase{"", kSeconds, std::nullopt, "'' is not a number"},
                      NumberCase{"1,5", kSeconds, std::nullopt, "'1,5' is not a number"},
                      NumberCase{"1e18", kSeconds, std::nullopt,
                                 "'1e18' is out of range: give a number from 0 to 14400"},
                      NumberCase{"1e999", kSeconds, std::nullopt,
                                 "'1e999' is out of range: give a number from 0 to 14400"},
                      NumberCase{"-0.001", kSeconds, std::nullopt,
                                 "'-0.001' is out of range: give a number from 0 to 14400"},
                      NumberCase{
                          "0", kGain, std::nullopt,
                          "'0' is out of range: give a number greater than 0 and at most 1000000"},
                      NumberCase{"1e-9", kGain, 1e-9, ""},
                      NumberCase{"abc", kFps, std::nullopt, "'abc' is not a number"},
                      NumberCase{"2.5", kFps, std::nullopt, "'2.5' is not a whole number"},
                      NumberCase{"241", kFps, std::nullopt,
                                 "'241' is out of range: give a whole number from 1 to 240"},
                      NumberCase{"3e1", kFps, 30.0, ""}, NumberCase{"60.0", kFps, 60.0, ""}));

TEST(DescribeRange, BoundsReadAsTyped) {
    // Bounds are written with up to 15 significant digits, which is why this one ends in 232 and
    // not in 23157. The same form leaves 1000000 without an exponent in the kGain message above.
    EXPECT_EQ(DescribeRange({0, 1.7976931348623157e308, false, false}),
              "a number from 0 to 1.79769313486232e+308");
    EXPECT_EQ(DescribeRange({-2000, 2000, false, true}), "a whole number from -2000 to 2000");
    EXPECT_EQ(DescribeRange({0.5, 2.25, true, false}),
              "a number greater than 0.5 and at most 2.25");
}

// An empty colour means the text must be refused; otherwise it is 0xAARRGGBB.
struct ColourCase {
    std::string text;
    std::optional<std::uint32_t> colour;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << '\'' << c.text << '\'';
}

class ParseColourCases : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ParseColourCases, ReadsHexColours) {
    EXPECT_EQ(ParseColour(GetParam().text), GetParam().colour);
}

// Six digits get alpha FF, so 102030 gives 0xFF102030; eight bring their own, so 00102030 stays at
// alpha 00. Other lengths are refused. '-10203' has six characters but a sign is no hex digit,
// which a parser built on strtoul alone would let through.
INSTANTIATE_TEST_SUITE_P(
    Colours, ParseColourCases,
    ::testing::Values(ColourCase{"#102030", 0xFF102030u}, ColourCase{"102030", 0xFF102030u},
                      ColourCase{"0x80102030", 0x80102030u}, ColourCase{"00102030", 0x00102030u},
                      ColourCase{"0XFFFFFFFF", 0xFFFFFFFFu}, ColourCase{"#12345", std::nullopt},
                      ColourCase{"0x1234567890", std::nullopt}, ColourCase{"red", std::nullopt},
                      ColourCase{"#10203g", std::nullopt}, ColourCase{"", std::nullopt},
                      ColourCase{"-10203", std::nullopt}));

// Width and height are compared only when valid is true; refused rows hold zeros to fill the
// fields.
struct SizeCase {
    std::string text;
    bool valid;
    std::int32_t width;
    std::int32_t height;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << '\'' << c.text << '\'';
}

class ParseFrameSizeCases : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ParseFrameSizeCases, AcceptsEvenSidesInRange) {
    const SizeCase& c = GetParam();
    const std::optional<FrameSize> size = ParseFrameSize(c.text);
    // Must stop the test on a mismatch, since the lines below would otherwise read an empty
    // optional.
    ASSERT_EQ(size.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
}

// Both ends, 16 and 8192, are allowed. 14 and 8194 are the nearest even numbers outside, so they
// fail by range alone, while 1921 is in range and fails for being odd. The separator is a small x
// only, and nothing may stand before the width.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ParseFrameSizeCases,
    ::testing::Values(SizeCase{"1920x1080", true, 1920, 1080}, SizeCase{"16x16", true, 16, 16},
                      SizeCase{"8192x8192", true, 8192, 8192}, SizeCase{"14x16", false, 0, 0},
                      SizeCase{"8194x16", false, 0, 0}, SizeCase{"1921x1080", false, 0, 0},
                      SizeCase{"1920X1080", false, 0, 0}, SizeCase{"1920x", false, 0, 0},
                      SizeCase{" 64x64", false, 0, 0}, SizeCase{"99999999x64", false, 0, 0}));

}  // namespace
}  // namespace morvane::host
