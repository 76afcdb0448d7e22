/*
 * Checks the conversion of text to a fractional frame rate and back, and the sample positions
 * worked out from such a fraction. A table pairs each text with the rate it must give, or with
 * nullopt where the text must be refused. The later tests build rates directly, write them out and
 * parse them again, then compare positions with those of the double overload and with worked
 * values.
 */
#include "analysis/frame_rate.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "analysis/frame_analysis.h"

namespace morvane {
namespace {

struct RateCase {
    std::string text;
    std::optional<FrameRate> expected;
};

// GoogleTest calls this to show a case in its messages; the quotes make the empty text and the
// trailing space of "30 " visible.
void PrintTo(const RateCase& c, std::ostream* out) {
    *out << "'" << c.text << "'";
}

class ParseFrameRateCases : public ::testing::TestWithParam<RateCase> {};

TEST_P(ParseFrameRateCases, ReadsWholeDecimalAndFractionalRates) {
    EXPECT_EQ(ParseFrameRate(GetParam().text), GetParam().expected);
}

// 29.97 must give 30000/1001, about 29.97003, and not 2997/100, while 29.9 stays 299/10. The
// numerator 3000000000 is above the 32-bit signed maximum of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFrameRateCases,
    ::testing::Values(
        RateCase{"60", FrameRate(60)}, RateCase{"1", FrameRate(1)},
        RateCase{"30000/1001", FrameRate(30000, 1001)}, RateCase{"60/2", FrameRate(30)},
        // The video rates written in decimal.
        RateCase{"29.97", FrameRate(30000, 1001)}, RateCase{"59.94", FrameRate(60000, 1001)},
        RateCase{"23.976", FrameRate(24000, 1001)}, RateCase{"119.88", FrameRate(120000, 1001)},
        // Other decimals are what they say.
        RateCase{"12.5", FrameRate(25, 2)}, RateCase{"25.00", FrameRate(25)},
        RateCase{"29.9", FrameRate(299, 10)}, RateCase{"0.5", FrameRate(1, 2)},
        // Not rates.
        RateCase{"", std::nullopt}, RateCase{"abc", std::nullopt}, RateCase{"0", std::nullopt},
        RateCase{"0/1", std::nullopt}, RateCase{"1/0", std::nullopt}, RateCase{"-5", std::nullopt},
        RateCase{"+5", std::nullopt}, RateCase{"1e3", std::nullopt}, RateCase{"2.", std::nullopt},
        RateCase{".5", std::nullopt}, RateCase{"30 ", std::nullopt},
        RateCase{"1.1234567", std::nullopt}, RateCase{"30/1/1", std::nullopt},
        RateCase{"3000000000/1", std::nullopt}));

TEST(FrameRateText, IsReadBackAsTheSameRate) {
    for (const FrameRate rate : {FrameRate(60), FrameRate(30000, 1001), FrameRate(25, 2)}) {
        EXPECT_EQ(ParseFrameRate(FrameRateText(rate)), rate) << FrameRateText(rate);
    }
    EXPECT_EQ(FrameRateText(FrameRate(30000, 1001)), "30000/1001");
    EXPECT_EQ(FrameRateText(FrameRate(60)), "60");
}

// The fraction's positions are the exact ones, the same as the double
// overload finds for the nearest double.
TEST(FramePositionOfARate, IsExactForFractions) {
    const FrameRate ntsc(30000, 1001);
    // A step of 97 shares no factor with 100, so the frames run through every hundredth that n *
    // 1471.47 can end in.
    for (std::int64_t n = 0; n < 100000; n += 97) {
        ASSERT_EQ(FramePosition(n, ntsc, 44100), FramePosition(n, 30000.0 / 1001.0, 44100)) << n;
    }
    // 1001 * 44100 / 30000 = 1471.47 samples a frame; frame 1000 at 1471470.
    EXPECT_EQ(FramePosition(1000, ntsc, 44100), 1471470);
    // 2 * 44100 * 2 / 25 = 7056, a whole number of samples.
    EXPECT_EQ(FramePosition(2, FrameRate(25, 2), 44100), 7056);
}

}  // namespace
}  // namespace morvane
