/*
 * Checks option text on two levels: parsers that answer unusable text with nullopt, run over
 * tables of cases, and functions over RunOptions that throw HostError for it.
 */
#include "host/cli/run_options.h"

#include <gtest/gtest.h>

#include "host/cli/host_error.h"

namespace morvane::host {
namespace {

struct ColourCase {
    std::string text;
    std::optional<std::uint32_t> colour;
};

class ParseColourCases : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ParseColourCases, ReadsHexColours) {
    EXPECT_EQ(ParseColour(GetParam().text), GetParam().colour);
}

// Six digits get alpha FF, eight carry their own in the top byte: 102030 gives 0xFF102030,
// 00102030 stays 0x00102030. "-10203" is six characters long, so a check of length alone would let
// it through.
INSTANTIATE_TEST_SUITE_P(
    Colours, ParseColourCases,
    ::testing::Values(ColourCase{"#102030", 0xFF102030u}, ColourCase{"102030", 0xFF102030u},
                      ColourCase{"0x80102030", 0x80102030u}, ColourCase{"00102030", 0x00102030u},
                      ColourCase{"0XFFFFFFFF", 0xFFFFFFFFu}, ColourCase{"#12345", std::nullopt},
                      ColourCase{"0x1234567890", std::nullopt}, ColourCase{"red", std::nullopt},
                      ColourCase{"#10203g", std::nullopt}, ColourCase{"", std::nullopt},
                      ColourCase{"-10203", std::nullopt}));

struct SizeCase {
    std::string text;
    bool valid;
    std::int32_t width;
    std::int32_t height;
};

class ParseFrameSizeCases : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ParseFrameSizeCases, AcceptsEvenSidesInRange) {
    const SizeCase& c = GetParam();
    const std::optional<FrameSize> size = ParseFrameSize(c.text);
    // Stops a case that was wrongly refused before the empty optional is dereferenced below.
    ASSERT_EQ(size.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
}

// 14 and 8194 are the nearest even sides outside 16 to 8192, so they fail on range alone; 1921 is
// in range and fails for being odd.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ParseFrameSizeCases,
    ::testing::Values(SizeCase{"1920x1080", true, 1920, 1080}, SizeCase{"16x16", true, 16, 16},
                      SizeCase{"8192x8192", true, 8192, 8192}, SizeCase{"14x16", false, 0, 0},
                      SizeCase{"8194x16", false, 0, 0}, SizeCase{"1921x1080", false, 0, 0},
                      SizeCase{"1920X1080", false, 0, 0}, SizeCase{"1920x", false, 0, 0},
                      SizeCase{" 64x64", false, 0, 0}, SizeCase{"99999999x64", false, 0, 0}));

TEST(RunOptions, BackgroundDefaultsToOpaqueOrTransparentBlack) {
    RunOptions options;
    EXPECT_EQ(BackgroundOf(options), 0xFF000000u);
    options.transparent = true;
    EXPECT_EQ(BackgroundOf(options), 0x00000000u);
    // Set on top of transparent, to show that the stated colour wins.
    options.background = "#FF0000";
    EXPECT_EQ(BackgroundOf(options), 0xFFFF0000u);
}

TEST(RunOptions, BadTextIsAUsageError) {
    RunOptions options;
    options.background = "blue";
    try {
        BackgroundOf(options);
        // Reached only if nothing was thrown; without it a silently accepted colour would pass.
        FAIL();
    } catch (const HostError& error) {
        EXPECT_EQ(error.status(), ExitStatus::Usage);
        EXPECT_EQ(error.subject(), "--background");
    }
    // 640 is a valid side, so the odd 481 alone causes the refusal.
    options.size = "640x481";
    EXPECT_THROW(FrameSizeOf(options), HostError);
}

}  // namespace
}  // namespace morvane::host
