/*
 * Checks two byte-summing functions, one over consecutive bytes and one over bytes a fixed step
 * apart, against sums worked out by hand.
 */
#include "render/sum_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace morvane {
namespace {

// Read as signed, 0x80 and 0xFF would count as -128 and -1 instead of 128 and 255.
TEST(SumBytes, ReadsBytesAsUnsigned) {
    const std::array<std::uint8_t, 4> bytes = {0x80, 0xFF, 0x00, 0x01};
    EXPECT_EQ(SumBytes(bytes.data(), 4), 128 + 255 + 0 + 1);
    EXPECT_EQ(SumBytes(bytes.data(), 2), 383);
    EXPECT_EQ(SumBytes(bytes.data() + 1, 1), 255);
}

TEST(SumBytes, CountOfZeroOrLessReadsNothing) {
    // A null pointer would fault if it were read.
    EXPECT_EQ(SumBytes(nullptr, 0), 0);
    // Negative counts would become huge if they were converted to unsigned or counted down to
    // exactly zero.
    EXPECT_EQ(SumBytes(nullptr, -1), 0);
    EXPECT_EQ(SumBytes(nullptr, INT32_MIN), 0);
}

// 112 * 255 = 28560, which no longer fits in 8 bits.
TEST(SumBytes, LargestBandSumOfTheRenderer) {
    std::array<std::uint8_t, 112> bytes{};
    bytes.fill(255);
    EXPECT_EQ(SumBytes(bytes.data(), 112), 28560);
}

struct StridedCase {
    std::uint32_t length;
    std::uint32_t step;
    std::uint32_t expected;
};

class SumBytesStridedTest : public ::testing::TestWithParam<StridedCase> {};

// Bytes 1, 2, 4, ... 128 and then 200: each offset's byte is unique, so the
// sum says exactly which offsets were read.
TEST_P(SumBytesStridedTest, SumsEveryStepthByteBelowLength) {
    const std::array<std::uint8_t, 9> bytes = {1, 2, 4, 8, 16, 32, 64, 128, 200};
    EXPECT_EQ(SumBytesStrided(bytes.data(), GetParam().length, GetParam().step),
              GetParam().expected);
}

// Offsets 0, step, 2 * step and so on are summed while below length: {9, 3} reads offsets 0, 3 and
// 6. A step of 0 must return 0, not loop forever.
INSTANTIATE_TEST_SUITE_P(
    Table, SumBytesStridedTest,
    ::testing::Values(StridedCase{9, 1, 455}, StridedCase{9, 2, 1 + 4 + 16 + 64 + 200},
                      StridedCase{8, 2, 1 + 4 + 16 + 64}, StridedCase{9, 3, 1 + 8 + 64},
                      StridedCase{9, 9, 1}, StridedCase{9, 100, 1}, StridedCase{1, 1, 1},
                      StridedCase{0, 1, 0}, StridedCase{9, 0, 0}, StridedCase{9, 0xFFFFFFFFu, 1}));

}  // namespace
}  // namespace morvane
