/*
 * Checks the colours and the pixel set of DrawGradientLine by drawing into fenced buffers and
 * reading the words back. Short horizontal lines are compared with hand-written colour lists, and
 * a separate test looks for spill between the bytes of a pixel. Random lines pass through a chain
 * of oracles: the literal reference first confirms the windowed one on short lines, the windowed
 * one then judges DrawGradientLine whatever the length, and DrawLine confirms which pixels are
 * covered.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

// Differs from the colours expected in the fixed cases below, so a pixel left undrawn shows up as
// a mismatch.
constexpr std::uint32_t kBackground = 0x11223344u;

void Draw(const FencedBuffer& buffer, const Line& l, std::uint32_t c0, std::uint32_t c1) {
    DrawGradientLine(buffer.pixels(), buffer.width(), buffer.height(), buffer.pitch(), l.x0, l.y0,
                     l.x1, l.y1, c0, c1);
}

// A horizontal line along row 0, its colours read from (x0, 0) onwards.
struct StepColoursCase {
    std::string name;
    std::int32_t x0;
    std::int32_t x1;
    std::uint32_t c0;
    std::uint32_t c1;
    // Holds |x1 - x0| + 1 entries, because both ends are plotted: 0 to 3 needs four colours, and 2
    // to 2 needs one.
    std::vector<std::uint32_t> expected;  // in step order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepColoursCase. It puts the case name into failure messages.
void PrintTo(const StepColoursCase& c, std::ostream* out) {
    *out << c.name;
}

class DrawGradientLineColours : public ::testing::TestWithParam<StepColoursCase> {};

TEST_P(DrawGradientLineColours, ChangeOnEvenStepsOnly) {
    const StepColoursCase& c = GetParam();
    const FencedBuffer buffer(8, 2, 8, kBackground);
    Draw(buffer, {c.x0, 0, c.x1, 0}, c.c0, c.c1);
    // Walks from x0 towards x1, so seen is in drawing order even for a leftward line. The loop
    // stops one step past x1: 3 to 0 reads 3, 2, 1, 0 and ends at -1, while 2 to 2 takes step 1
    // and reads a single pixel.
    const std::int32_t step = c.x1 >= c.x0 ? 1 : -1;
    std::vector<std::uint32_t> seen;
    for (std::int32_t x = c.x0; x != c.x1 + step; x += step) {
        seen.push_back(buffer.at(x, 0));
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
}

// Each byte moves from c0 to c1 by i/n at even step i, and an odd step repeats the colour before
// it. With n = 3, step 2 gives 255 * 2 / 3 = 170 and step 3 keeps it, so the end colour is not
// reached. With n = 4, step 2 gives 127.5, cut to 127, for falling bytes as well as rising ones.
INSTANTIATE_TEST_SUITE_P(
    Steps, DrawGradientLineColours,
    ::testing::Values(
        StepColoursCase{
            "OddStepCountEndsOnTheLastEvenStep", 0, 3, 0x00u, 0xFFu, {0x00u, 0x00u, 170u, 170u}},
        StepColoursCase{"EvenStepCountEndsOnTheEndColour",
                        0,
                        4,
                        0x00u,
                        0xFFu,
                        {0x00u, 0x00u, 127u, 127u, 255u}},
        StepColoursCase{
            "ColoursFollowTheDrawingDirection", 3, 0, 0x00u, 0xFFu, {0x00u, 0x00u, 170u, 170u}},
        StepColoursCase{"FallingByteRoundsDown", 0, 3, 0xFFu, 0x00u, {0xFFu, 0xFFu, 85u, 85u}},
        StepColoursCase{"OneStepKeepsTheStartColour",
                        5,
                        6,
                        0x01020304u,
                        0xFFFFFFFFu,
                        {0x01020304u, 0x01020304u}},
        StepColoursCase{
            "CoincidentEndsPlotTheStartColour", 2, 2, 0x0A0B0C0Du, 0xFFFFFFFFu, {0x0A0B0C0Du}},
        // Bytes 0 and 2 rise while 1 and 3 fall; none carries into the next.
        StepColoursCase{"BytesMixIndependently",
                        0,
                        4,
                        0x00FF00FFu,
                        0xFF00FF00u,
                        {0x00FF00FFu, 0x00FF00FFu, 0x7F7F7F7Fu, 0x7F7F7F7Fu, 0xFF00FF00u}}));

TEST(DrawGradientLine, ColoursDifferingInByteThreeOnlyLeaveTheOtherBytes) {
    const FencedBuffer buffer(50, 40, 50, kBackground);
    // The last line starts left of the 50-pixel buffer and ends right of it, so its first visible
    // pixel is already three or more steps into the gradient.
    const Line lines[] = {{0, 0, 6, 1}, {49, 0, 0, 39}, {-3, 30, 60, 2}};
    for (const Line& l : lines) {
        buffer.Fill(kBackground);
        Draw(buffer, l, 0x00A1B2C3u, 0xFFA1B2C3u);
        int written = 0;
        for (std::int32_t y = 0; y < 40; ++y) {
            for (std::int32_t x = 0; x < 50; ++x) {
                if (buffer.at(x, y) != kBackground) {
                    ++written;
                    EXPECT_EQ(buffer.at(x, y) & 0x00FFFFFFu, 0x00A1B2C3u) << x << ", " << y;
                }
            }
        }
        // Without this, a call that drew nothing would pass, since the byte check runs only on
        // changed pixels.
        EXPECT_GT(written, 0) << l;
    }
}

// Same pixels as DrawLine, same colours as the literal stepping rule, at any length
// and on every buffer shape, without touching the fence.
class DrawGradientLineMatchesReference : public ::testing::TestWithParam<BufferShape> {};

TEST_P(DrawGradientLineMatchesReference, OnSeededRandomLines) {
    const BufferShape shape = GetParam();
    const FencedBuffer fast(shape.width, shape.height, shape.pitch, kBackground);
    const FencedBuffer window(shape.width, shape.height, shape.pitch, kBackground);
    const FencedBuffer literal(shape.width, shape.height, shape.pitch, kBackground);
    const FencedBuffer solid(shape.width, shape.height, shape.pitch, kBackground);
    // The literal reference is run only up to this many steps, which keeps very long lines from
    // dominating the run time.
    constexpr std::int64_t kLiteralStepLimit = 50000;

    // The seed depends only on the shape. A negative pitch wraps modulo 2^32 in the cast, which is
    // well defined: height 10 with pitch -12 adds 1310 - 12 = 1298 to the base.
    testing::LineGenerator generator(0x6AD1E000u + static_cast<std::uint32_t>(shape.height) * 131u +
                                     static_cast<std::uint32_t>(shape.pitch));
    for (const Line& l : generator.Lines(shape.width, shape.height, 25)) {
        // Separate statements fix the order of the two draws; as arguments of one call, their
        // order would be unspecified.
        const auto c0 = static_cast<std::uint32_t>(generator.Any());
        const auto c1 = static_cast<std::uint32_t>(generator.Any());
        window.Fill(kBackground);
        reference::DrawGradientLineLongAxisWindow(window.pixels(), shape.width, shape.height,
                                                  shape.pitch, l.x0, l.y0, l.x1, l.y1, c0, c1);
        if (testing::StepCount(l) <= kLiteralStepLimit) {
            literal.Fill(kBackground);
            reference::DrawGradientLine(literal.pixels(), shape.width, shape.height, shape.pitch,
                                        l.x0, l.y0, l.x1, l.y1, c0, c1);
            ASSERT_EQ(window.Pixels(), literal.Pixels()) << "window oracle, " << l;
        }
        fast.Fill(kBackground);
        Draw(fast, l, c0, c1);
        ASSERT_EQ(fast.Pixels(), window.Pixels()) << l;
        ASSERT_EQ(fast.CountFenceDamage(), 0u) << l;

        // The pixel set is DrawLine's: paint both in one colour and compare.
        solid.Fill(kBackground);
        // Colour 0 differs from the background, so each pixel DrawLine covers is told apart from
        // an untouched one.
        DrawLine(solid.pixels(), shape.width, shape.height, shape.pitch, l.x0, l.y0, l.x1, l.y1,
                 0u);
        std::vector<std::uint32_t> gradientSet = fast.Pixels();
        std::vector<std::uint32_t> lineSet = solid.Pixels();
        for (std::size_t k = 0; k < gradientSet.size(); ++k) {
            const bool inGradient = gradientSet[k] != kBackground;
            const bool inLine = lineSet[k] != kBackground;
            ASSERT_EQ(inGradient, inLine) << "word " << k << ", " << l;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AwkwardBuffers, DrawGradientLineMatchesReference,
                         ::testing::ValuesIn(testing::AwkwardBufferShapes()));

}  // namespace
}  // namespace morvane
