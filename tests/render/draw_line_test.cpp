/*
 * Checks which pixels DrawLine writes, by drawing into fenced buffers and comparing what changed.
 * Hand-written pixel lists pin down rounding and clipping on several memory layouts of one small
 * buffer, and single tests cover the full coordinate range and the colour value. Random lines are
 * then compared with a windowed reference, itself confirmed by the literal one on short lines, and
 * are drawn from both ends, because the direction must not change the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "render/raster.h"
#include "tests/render/line_cases.h"
#include "tests/support/reference_raster.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane {
namespace {

using testing::BufferShape;
using testing::FencedBuffer;
using testing::Line;

constexpr std::uint32_t kBackground = 0x11223344u;
// Must differ from kBackground, since WrittenPixels recognises a drawn pixel only by its changed
// value.
constexpr std::uint32_t kInk = 0x00C0FFEEu;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Pixel {
    std::int32_t x;
    std::int32_t y;
    // Lets EXPECT_EQ compare whole vectors of pixels.
    bool operator==(const Pixel&) const = default;
};

void PrintTo(const Pixel& p, std::ostream* out) {
    *out << "(" << p.x << ", " << p.y << ")";
}

// The pixels that no longer hold the background, row by row.
std::vector<Pixel> WrittenPixels(const FencedBuffer& buffer) {
    // Each changed pixel appears once, however often it was written, so an expected list must not
    // hold duplicates.
    std::vector<Pixel> written;
    for (std::int32_t y = 0; y < buffer.height(); ++y) {
        for (std::int32_t x = 0; x < buffer.width(); ++x) {
            if (buffer.at(x, y) != kBackground) {
                written.push_back({x, y});
            }
        }
    }
    return written;
}

std::vector<Pixel> SortedRowByRow(std::vector<Pixel> pixels) {
    // Vector equality depends on order, so this sorts by y and then x, the order in which
    // WrittenPixels scans. Expected lists may therefore be written in drawing order.
    std::sort(pixels.begin(), pixels.end(),
              [](const Pixel& a, const Pixel& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return pixels;
}

void Draw(const FencedBuffer& buffer, const Line& l) {
    DrawLine(buffer.pixels(), buffer.width(), buffer.height(), buffer.pitch(), l.x0, l.y0, l.x1,
             l.y1, kInk);
}

struct PixelListCase {
    std::string name;
    Line line;
    std::vector<Pixel> expected;
};

void PrintTo(const PixelListCase& c, std::ostream* out) {
    *out << c.name;
}

class DrawLinePixelList : public ::testing::TestWithParam<std::tuple<PixelListCase, BufferShape>> {
};

TEST_P(DrawLinePixelList, WritesExactlyThesePixels) {
    const auto& [c, shape] = GetParam();
    const FencedBuffer buffer(shape.width, shape.height, shape.pitch, kBackground);
    Draw(buffer, c.line);
    EXPECT_EQ(WrittenPixels(buffer), SortedRowByRow(c.expected)) << c.line;
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
}

// The position on the short axis is the exact interpolated value cut towards zero. From (-2, 0) to
// (2, 8), n = 8 and x = -2 + i/2: step 3 gives -0.5, which becomes 0 and is visible, where
// rounding down would give -1 and lose the pixel. The edge cases rely on a 12 by 10 buffer, whose
// last column is 11 and last row 9, so a shape of another size in the suite would break them.
const PixelListCase kPixelLists[] = {
    {"ShortAxisRoundsDown", {0, 0, 1, 3}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
    {"SwappedEndsWriteTheSamePixels", {1, 3, 0, 0}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
    {"FlatLineIsTheTransposeOfTheSteepOne", {0, 0, 3, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
    {"MinusOneHalfTruncatesToZero",
     {-2, 0, 2, 8},
     {{0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}}},
    {"MinusOneHalfTruncatesToZeroBackwards",
     {2, 8, -2, 0},
     {{0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}}},
    {"Horizontal", {0, 5, 3, 5}, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
    {"Diagonal", {3, 2, 0, 5}, {{3, 2}, {2, 3}, {1, 4}, {0, 5}}},
    {"CoincidentEndsPlotOnePoint", {4, 4, 4, 4}, {{4, 4}}},
    {"CoincidentEndsOutsidePlotNothing", {-1, 2, -1, 2}, {}},
    {"LastColumnIsInside", {11, 3, 11, 3}, {{11, 3}}},
    {"ColumnAtWidthIsOutside", {12, 0, 12, 9}, {}},
    {"RowAtHeightIsOutside", {0, 10, 11, 10}, {}},
    {"RowMinusOneIsOutside", {0, -1, 11, -1}, {}},
    {"ColumnAlongTheRightEdge",
     {11, -3, 11, 12},
     {{11, 0}, {11, 1}, {11, 2}, {11, 3}, {11, 4}, {11, 5}, {11, 6}, {11, 7}, {11, 8}, {11, 9}}},
    {"CornerToCornerThroughOutside", {-1, -1, 1, 1}, {{0, 0}, {1, 1}}},
};

// A 12x10 buffer tight, padded, and bottom-up.
INSTANTIATE_TEST_SUITE_P(
    Examples, DrawLinePixelList,
    ::testing::Combine(::testing::ValuesIn(kPixelLists),
                       ::testing::Values(BufferShape{12, 10, 12}, BufferShape{12, 10, 17},
                                         BufferShape{12, 10, -12}, BufferShape{12, 10, -20})));

TEST(DrawLine, FullRangeLineWritesOnlyItsVisibleStretch) {
    // n = 2^32 - 1 and y runs from 5 to 7: step i = x + 2^31 of the visible
    // columns has numerator 5n + 2i, between 6n and 7n, so y is 6 throughout.
    const FencedBuffer buffer(640, 480, 640, kBackground);
    // The x distance, 2^32 - 1, does not fit in 32 bits, so this also exercises the width of the
    // arithmetic. Column 0 is step 2^31, with numerator 5n + 2^32 = 6n + 1, and column 639 has 6n
    // + 1279; both divide to 6.
    Draw(buffer, {kMin, 5, kMax, 7});
    std::vector<Pixel> row6;
    row6.reserve(640);
    for (std::int32_t x = 0; x < 640; ++x) {
        row6.push_back({x, 6});
    }
    EXPECT_EQ(WrittenPixels(buffer), row6);
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
}

TEST(DrawLine, WritesTheColourUnchanged) {
    const FencedBuffer buffer(4, 4, 4, kBackground);
    // Uses a non-zero top byte, which kInk lacks, so a change to that byte would be noticed here.
    DrawLine(buffer.pixels(), 4, 4, 4, 0, 0, 3, 3, 0xFF000001u);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer.at(i, i), 0xFF000001u);
    }
}

// Every line drawn by the fast stepper against the literal stepping rule: the full
// step-by-step copy where n is small enough to run it, and its long-axis
// window (itself checked against the full copy here) at any length.
class DrawLineMatchesReference : public ::testing::TestWithParam<BufferShape> {};

TEST_P(DrawLineMatchesReference, OnSeededRandomLines) {
    const BufferShape shape = GetParam();
    const FencedBuffer fast(shape.width, shape.height, shape.pitch, kBackground);
    const FencedBuffer window(shape.width, shape.height, shape.pitch, kBackground);
    const FencedBuffer literal(shape.width, shape.height, shape.pitch, kBackground);
    constexpr std::int64_t kLiteralStepLimit = 50000;

    // The seed comes from the shape alone, and its unsigned arithmetic wraps for a negative pitch:
    // width 12 with pitch -12 adds 11724 - 12 = 11712.
    testing::LineGenerator generator(0x5EED0000u + static_cast<std::uint32_t>(shape.width) * 977u +
                                     static_cast<std::uint32_t>(shape.pitch));
    for (const Line& l : generator.Lines(shape.width, shape.height, 40)) {
        window.Fill(kBackground);
        reference::DrawLineLongAxisWindow(window.pixels(), shape.width, shape.height, shape.pitch,
                                          l.x0, l.y0, l.x1, l.y1, kInk);
        // The windowed reference has to match the literal one before it is used to judge DrawLine,
        // so a failure here points at the oracle and not at the code under test.
        if (testing::StepCount(l) <= kLiteralStepLimit) {
            literal.Fill(kBackground);
            reference::DrawLine(literal.pixels(), shape.width, shape.height, shape.pitch, l.x0,
                                l.y0, l.x1, l.y1, kInk);
            ASSERT_EQ(window.Pixels(), literal.Pixels()) << "window oracle, " << l;
        }
        fast.Fill(kBackground);
        Draw(fast, l);
        ASSERT_EQ(fast.Pixels(), window.Pixels()) << l;
        // Clearing again is essential: pixels left from the first draw would hide any that the
        // swapped draw misses.
        fast.Fill(kBackground);
        // Swapped ends describe the same exact positions, and cutting towards zero does not depend
        // on direction, so the same window image serves for both draws.
        Draw(fast, {l.x1, l.y1, l.x0, l.y0});
        ASSERT_EQ(fast.Pixels(), window.Pixels()) << "swapped, " << l;
        ASSERT_EQ(fast.CountFenceDamage(), 0u) << l;
    }
}

INSTANTIATE_TEST_SUITE_P(AwkwardBuffers, DrawLineMatchesReference,
                         ::testing::ValuesIn(testing::AwkwardBufferShapes()));

}  // namespace
}  // namespace morvane
