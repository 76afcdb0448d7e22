/*
 * Tests the circle and tangent-stroke primitives in two ways. Small cases first compare pixels
 * with hand-worked coordinates and colours, and then a parameterised suite draws each call a
 * second time with the reference rasteriser and expects identical pixels. Every buffer starts
 * filled with the background colour, so a pixel that differs from it counts as written. Most tests
 * also check that the drawing left the fence around the buffer undamaged.
 */
#include <gtest/gtest.h>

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

// Must differ from every colour the tests draw, because an unwritten pixel is recognised only by
// still holding this value.
constexpr std::uint32_t kBackground = 0x11223344u;
constexpr std::uint32_t kInk = 0x00C0FFEEu;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Pixels written in `inner` are written in `outer` too.
::testing::AssertionResult IsCoveredBy(const FencedBuffer& inner, const FencedBuffer& outer) {
    // The bounds come from `inner` alone, so `outer` must be at least as large. An empty `inner`
    // is covered by anything.
    for (std::int32_t y = 0; y < inner.height(); ++y) {
        for (std::int32_t x = 0; x < inner.width(); ++x) {
            if (inner.at(x, y) != kBackground && outer.at(x, y) == kBackground) {
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") missing";
            }
        }
    }
    // The leading `::` is needed: inside morvane, plain `testing` names morvane::testing, not the
    // GoogleTest namespace.
    return ::testing::AssertionSuccess();
}

// With radius 0 every vertex falls on the centre, so the whole outline shrinks to the single pixel
// (4, 3).
TEST(DrawCircle, RadiusZeroPlotsOnlyTheCentre) {
    const FencedBuffer buffer(9, 7, 9, kBackground);
    DrawCircle(buffer.pixels(), 9, 7, 9, 4, 3, 0, kInk);
    for (std::int32_t y = 0; y < 7; ++y) {
        for (std::int32_t x = 0; x < 9; ++x) {
            EXPECT_EQ(buffer.at(x, y), x == 4 && y == 3 ? kInk : kBackground) << x << ", " << y;
        }
    }
}

// The chords between these vertices and their reflections, nothing else.
TEST(DrawCircle, RadiusTenJoinsTheTruncatedVertices) {
    struct Offset {
        std::int32_t x;
        std::int32_t y;
    };
    // Half a turn in 9 degree steps, 21 vertices, each coordinate cut toward zero. The second is
    // 10 * cos 9 = 9.88 and 10 * sin 9 = 1.56, giving (9, 1). Past the top, -1.56 becomes -1,
    // where rounding down would give -2.
    const Offset vertices[] = {{10, 0}, {9, 1},  {9, 3},  {8, 4},  {8, 5},  {7, 7},  {5, 8},
                               {4, 8},  {3, 9},  {1, 9},  {0, 10}, {-1, 9}, {-3, 9}, {-4, 8},
                               {-5, 8}, {-7, 7}, {-8, 5}, {-8, 4}, {-9, 3}, {-9, 1}, {-10, 0}};
    // Tightly packed rows, the same rows bottom-up, and rows with nine pixels of padding.
    for (const std::int32_t pitch : {31, -31, 40}) {
        const FencedBuffer circle(31, 25, pitch, kBackground);
        const FencedBuffer chords(31, 25, pitch, kBackground);
        constexpr std::int32_t cx = 15;
        constexpr std::int32_t cy = 12;
        DrawCircle(circle.pixels(), 31, 25, pitch, cx, cy, 10, kInk);
        // Stops one short of the end because each chord needs a successor. The 20 chords and their
        // negated copies meet at (10, 0) and (-10, 0), which closes the outline.
        for (std::size_t k = 0; k + 1 < std::size(vertices); ++k) {
            const Offset p = vertices[k];
            const Offset q = vertices[k + 1];
            reference::DrawLine(chords.pixels(), 31, 25, pitch, cx + p.x, cy + p.y, cx + q.x,
                                cy + q.y, kInk);
            reference::DrawLine(chords.pixels(), 31, 25, pitch, cx - p.x, cy - p.y, cx - q.x,
                                cy - q.y, kInk);
        }
        EXPECT_EQ(circle.Pixels(), chords.Pixels()) << "pitch " << pitch;
        EXPECT_EQ(circle.CountFenceDamage(), 0u);
    }
}

// A centre 9 short of INT32_MAX puts the vertex (10, 0) at INT32_MIN: the
// two chords meeting there run across the whole range, and through the
// buffer along rows cy and cy - 1.
TEST(DrawCircle, VertexSumsWrapLikeA32BitMachine) {
    const FencedBuffer buffer(40, 12, 40, kBackground);
    DrawCircle(buffer.pixels(), 40, 12, 40, kMax - 9, 5, 10, kInk);
    // Columns 0 to 39 lie almost exactly halfway along both chords. The one from (kMin, 5) to
    // (kMax, 6) is just past its middle and still expected on row 5; the one from (kMax, 4) to
    // (kMin, 5) is just short of it and expected on row 4.
    for (std::int32_t y = 0; y < 12; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            EXPECT_EQ(buffer.at(x, y), y == 4 || y == 5 ? kInk : kBackground) << x << ", " << y;
        }
    }
}

TEST(DrawTangentStrokes, StrokesLeaveTheCircleTowardGrowingAngle) {
    const FencedBuffer strokes(41, 41, -45, kBackground);
    const FencedBuffer expected(41, 41, -45, kBackground);
    constexpr std::int32_t c = 20;
    DrawTangentStrokes(strokes.pixels(), 41, 41, -45, c, c, 10, 10, kInk);
    // The stroke at angle 0 and the one at the tenth angle, with reflections.
    reference::DrawLine(expected.pixels(), 41, 41, -45, c + 10, c, c + 10, c + 10, kInk);
    reference::DrawLine(expected.pixels(), 41, 41, -45, c - 10, c, c - 10, c - 10, kInk);
    reference::DrawLine(expected.pixels(), 41, 41, -45, c, c + 10, c - 10, c + 10, kInk);
    reference::DrawLine(expected.pixels(), 41, 41, -45, c, c - 10, c + 10, c - 10, kInk);
    // Coverage rather than equality, since the strokes at the other angles are drawn too and
    // `expected` holds just four of them.
    EXPECT_TRUE(IsCoveredBy(expected, strokes));
    EXPECT_EQ(strokes.CountFenceDamage(), 0u);
}

TEST(DrawGradientTangentStrokes, RunFromInnerColourOnTheCircleToOuterColour) {
    const FencedBuffer strokes(41, 41, 41, kBackground);
    constexpr std::int32_t c = 20;
    // The two colours occupy different bytes, so each byte shows the weight of one end. At step 5
    // the inner byte is 153 (0x99) and the outer one 102 (0x66).
    DrawGradientTangentStrokes(strokes.pixels(), 41, 41, 41, c, c, 10, 10, 0x000000FFu,
                               0x0000FF00u);
    // The tenth angle's stroke: from (0, 10) to (-10, 10), ten steps.
    EXPECT_EQ(strokes.at(c, c + 10), 0x000000FFu);
    EXPECT_EQ(strokes.at(c - 10, c + 10), 0x0000FF00u);
    // Step 5 keeps the colour of step 4: bytes (255 * 6) / 10 and (255 * 4) / 10.
    EXPECT_EQ(strokes.at(c - 5, c + 10), 0x00006699u);
}

struct RingCase {
    std::string name;
    std::int32_t cx;
    std::int32_t cy;
    std::int32_t radius;
    std::int32_t length;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RingCase. Failures then show the case name.
void PrintTo(const RingCase& c, std::ostream* out) {
    *out << c.name;
}

class RingPrimitivesMatchReference
    : public ::testing::TestWithParam<std::tuple<RingCase, BufferShape>> {
  protected:
    // Refills both buffers after comparing, so the next primitive starts from a clean background.
    // The checks are EXPECT, not ASSERT, so the refill also runs after a mismatch.
    void ExpectSame(const FencedBuffer& fast, const FencedBuffer& literal, const char* what) {
        EXPECT_EQ(fast.Pixels(), literal.Pixels()) << what;
        EXPECT_EQ(fast.CountFenceDamage(), 0u) << what;
        fast.Fill(kBackground);
        literal.Fill(kBackground);
    }
};

TEST_P(RingPrimitivesMatchReference, EveryPrimitiveAndOverload) {
    const auto& [c, s] = GetParam();
    const FencedBuffer fast(s.width, s.height, s.pitch, kBackground);
    const FencedBuffer literal(s.width, s.height, s.pitch, kBackground);
    // Fetched once and reused for all five comparisons, which relies on Fill leaving the pixel
    // storage where it is.
    std::uint32_t* f = fast.pixels();
    std::uint32_t* l = literal.pixels();
    // The colours differ in all four bytes, two falling and two rising from inner to outer, so
    // blending is exercised in both directions and in the top byte.
    const std::uint32_t inner = 0x80FF2000u;
    const std::uint32_t outer = 0x0700FF31u;

    DrawCircle(f, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, kInk);
    reference::DrawCircle(l, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, kInk);
    ExpectSame(fast, literal, "DrawCircle");

    DrawTangentStrokes(f, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, c.length, kInk);
    reference::DrawTangentStrokes(l, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, c.length,
                                  kInk);
    ExpectSame(fast, literal, "DrawTangentStrokes");

    // The short overload is the long one with length = radius.
    DrawTangentStrokes(f, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, kInk);
    reference::DrawTangentStrokes(l, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, c.radius,
                                  kInk);
    ExpectSame(fast, literal, "DrawTangentStrokes, length = radius");

    DrawGradientTangentStrokes(f, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, c.length, inner,
                               outer);
    reference::DrawGradientTangentStrokes(l, s.width, s.height, s.pitch, c.cx, c.cy, c.radius,
                                          c.length, inner, outer);
    ExpectSame(fast, literal, "DrawGradientTangentStrokes");

    DrawGradientTangentStrokes(f, s.width, s.height, s.pitch, c.cx, c.cy, c.radius, inner, outer);
    // The reference has the radius passed as its length. In LongStrokes that means strokes of 6,
    // not 25, so an overload using another length would show up.
    reference::DrawGradientTangentStrokes(l, s.width, s.height, s.pitch, c.cx, c.cy, c.radius,
                                          c.radius, inner, outer);
    ExpectSame(fast, literal, "DrawGradientTangentStrokes, length = radius");
}

// Twelve rings times three buffers, 36 runs. The extreme rows make coordinate sums leave the
// 32-bit range: kMin + 3 - 10 wraps to kMax - 6, and kMin has no positive counterpart when
// negated. The buffers are packed, bottom-up with padding, and empty.
INSTANTIATE_TEST_SUITE_P(
    Table, RingPrimitivesMatchReference,
    ::testing::Combine(::testing::Values(RingCase{"Small", 20, 15, 10, 10},
                                         RingCase{"LongStrokes", 20, 15, 6, 25},
                                         RingCase{"NegativeLength", 20, 15, 10, -7},
                                         RingCase{"NegativeRadius", 20, 15, -12, 5},
                                         RingCase{"LargerThanTheBuffer", 3, 3, 40, 25},
                                         RingCase{"CentreOutside", -30, 50, 45, 30},
                                         RingCase{"CentreNearInt32Max", kMax - 9, 5, 10, 10},
                                         RingCase{"CentreNearInt32Min", kMin + 3, kMin + 5, 10, 10},
                                         RingCase{"HugeRadius", 20, 15, kMax, 10},
                                         RingCase{"MostNegativeLength", 20, 15, 10, kMin},
                                         RingCase{"MostNegativeEverything", kMin, kMin, kMin, kMin},
                                         RingCase{"LargestEverything", kMax, kMax, kMax, kMax}),
                       ::testing::Values(BufferShape{41, 31, 41}, BufferShape{41, 31, -50},
                                         BufferShape{0, 0, 0})));

}  // namespace
}  // namespace morvane
