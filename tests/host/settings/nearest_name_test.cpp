/*
 * Tests the spelling help for setting names in two steps: first the count of edits between two
 * words, then the choice of a known key near enough to suggest. The second step runs from a table
 * of words against one fixed key list, where an empty expected text stands for no suggestion.
 */
#include "host/settings/nearest_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace morvane::host {
namespace {

TEST(NameEdits, CountsEachKindOfEditOnceIgnoringCase) {
    EXPECT_EQ(NameEdits("StrechBall", "StrechBall"), 0u);
    EXPECT_EQ(NameEdits("stretchball", "StrechBall"), 1u);  // added
    EXPECT_EQ(NameEdits("BallColor", "BallColour"), 1u);    // dropped
    EXPECT_EQ(NameEdits("rander", "render"), 1u);           // changed
    EXPECT_EQ(NameEdits("DrawRatoi", "DrawRatio"), 1u);     // two neighbours swapped
    // Five edits: f, r, a, m become d, e, v, i, then c is added, and the final "es" matches.
    EXPECT_EQ(NameEdits("frames", "devices"), 5u);
    EXPECT_EQ(NameEdits("", "abc"), 3u);
    EXPECT_EQ(NameEdits("abc", ""), 3u);
    EXPECT_EQ(NameEdits("kitten", "sitting"), 3u);
}

constexpr std::string_view kKeys[] = {"BallColour", "LeftColour", "RightColour", "DrawRatio",
                                      "StrechBall"};

struct NearestCase {
    const char* word;
    const char* expected;  // empty: no suggestion
};

void PrintTo(const NearestCase& c, std::ostream* out) {
    *out << c.word;
}

class NearestNameTable : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestNameTable, SuggestsOnlyASlipAway) {
    EXPECT_EQ(NearestName(GetParam().word, kKeys), std::string_view(GetParam().expected));
}

// The words lie on both sides of the cut-off: BalColur lacks two letters of BallColour and still
// gets it, while StrechBallXYZ has three letters too many and gets nothing.
INSTANTIATE_TEST_SUITE_P(Words, NearestNameTable,
                         ::testing::Values(NearestCase{"StretchBall", "StrechBall"},
                                           NearestCase{"LeftColor", "LeftColour"},
                                           NearestCase{"rightcolor", "RightColour"},
                                           NearestCase{"DrawRatios", "DrawRatio"},
                                           NearestCase{"BalColur", "BallColour"},
                                           NearestCase{"DrawScale", ""}, NearestCase{"Colour", ""},
                                           NearestCase{"", ""}, NearestCase{"StrechBallXYZ", ""}));

}  // namespace
}  // namespace morvane::host
