// The frame's line drawing (render/frame_lines.h) against the literal line
// rule: its shortcut for lines wholly inside the buffer and its hand-over to
// DrawLine for every other line must write exactly the same pixels.
#include "render/frame_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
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
using testing::LineGenerator;

// Lines with both ends inside: every octant, the diagonals, single points
// and lines along the edges.
std::vector<Line> InsideLines(LineGenerator& random, std::int32_t width, std::int32_t height) {
    std::vector<Line> lines;
    const std::int32_t w = width - 1;
    const std::int32_t h = height - 1;
    for (int k = 0; k < 300; ++k) {
        lines.push_back({random.Uniform(0, w), random.Uniform(0, h), random.Uniform(0, w),
                         random.Uniform(0, h)});
        const std::int32_t x = random.Uniform(0, w);
        const std::int32_t y = random.Uniform(0, h);
        const std::int32_t dx = random.Uniform(-12, 12);
        const std::int32_t dy = random.Uniform(-12, 12);
        if (x + dx >= 0 && x + dx <= w && y + dy >= 0 && y + dy <= h) {
            lines.push_back({x, y, x + dx, y + dy});
        }
        const std::int32_t d = random.Uniform(0, std::min(w - x, h - y));
        lines.push_back({x, y, x + d, y + d});
        lines.push_back({x + d, y, x, y + d});
    }
    lines.push_back({0, 0, w, h});
    lines.push_back({w, 0, 0, h});
    lines.push_back({0, 0, w, 0});
    lines.push_back({0, h, 0, 0});
    lines.push_back({w, h, w, h});
    return lines;
}

class FrameLinesTest : public ::testing::TestWithParam<BufferShape> {};

TEST_P(FrameLinesTest, WritesTheReferencePixels) {
    const BufferShape shape = GetParam();
    LineGenerator random(0x5EED0000u +
                         static_cast<std::uint64_t>(shape.width * 131 + shape.height));
    std::vector<Line> lines = random.Lines(shape.width, shape.height, 20);
    if (shape.width > 0 && shape.height > 0) {
        const std::vector<Line> inside = InsideLines(random, shape.width, shape.height);
        lines.insert(lines.end(), inside.begin(), inside.end());
    }
    const FencedBuffer actual(shape.width, shape.height, shape.pitch, 0x01010101u);
    const FencedBuffer expected(shape.width, shape.height, shape.pitch, 0x01010101u);
    const FrameLines draw(actual.pixels(), shape.width, shape.height, shape.pitch);
    std::uint32_t colour = 0x10000000u;
    for (const Line& l : lines) {
        ++colour;  // each line its own colour, so that overdraw order shows too
        if (draw.HasPixels()) {
            draw(l.x0, l.y0, l.x1, l.y1, colour);
        }
        reference::DrawLineLongAxisWindow(expected.pixels(), shape.width, shape.height, shape.pitch,
                                          l.x0, l.y0, l.x1, l.y1, colour);
        ASSERT_EQ(actual.Pixels(), expected.Pixels()) << l;
    }
    EXPECT_EQ(actual.CountFenceDamage(), 0u);
}

// Where the walks from the two ends meet: every line of up to 9 steps in
// every direction (n = 0 to 9, odd and even, steep, shallow and diagonal,
// the short coordinate growing and falling) from origins at the corners and
// in the middle, kept only where the far end lies inside too. Each line is
// drawn in its own colour, by the shortcut and by DrawLine into two buffers,
// and both are compared with the literal rule after every line.
class FrameLinesMeetingTest : public ::testing::TestWithParam<BufferShape> {};

TEST_P(FrameLinesMeetingTest, EveryShortLineWritesTheReferencePixels) {
    const BufferShape shape = GetParam();
    const std::int32_t w = shape.width - 1;
    const std::int32_t h = shape.height - 1;
    const FencedBuffer shortcut(shape.width, shape.height, shape.pitch, 0x01010101u);
    const FencedBuffer drawLine(shape.width, shape.height, shape.pitch, 0x01010101u);
    const FencedBuffer expected(shape.width, shape.height, shape.pitch, 0x01010101u);
    const FrameLines draw(shortcut.pixels(), shape.width, shape.height, shape.pitch);
    std::uint32_t colour = 0x20000000u;
    const Line origins[] = {
        {0, 0, 0, 0}, {w, 0, 0, 0}, {0, h, 0, 0}, {w, h, 0, 0}, {w / 2, h / 2, 0, 0}};
    for (const Line& origin : origins) {
        for (std::int32_t dy = -9; dy <= 9; ++dy) {
            for (std::int32_t dx = -9; dx <= 9; ++dx) {
                const Line l{origin.x0, origin.y0, origin.x0 + dx, origin.y0 + dy};
                if (l.x1 < 0 || l.x1 > w || l.y1 < 0 || l.y1 > h) {
                    continue;
                }
                ++colour;
                draw(l.x0, l.y0, l.x1, l.y1, colour);
                DrawLine(drawLine.pixels(), shape.width, shape.height, shape.pitch, l.x0, l.y0,
                         l.x1, l.y1, colour);
                reference::DrawLine(expected.pixels(), shape.width, shape.height, shape.pitch, l.x0,
                                    l.y0, l.x1, l.y1, colour);
                ASSERT_EQ(shortcut.Pixels(), expected.Pixels()) << l;
                ASSERT_EQ(drawLine.Pixels(), expected.Pixels()) << l;
            }
        }
    }
    EXPECT_EQ(shortcut.CountFenceDamage(), 0u);
    EXPECT_EQ(drawLine.CountFenceDamage(), 0u);
}

// Buffers larger than the lines, padded and bottom-up, and as narrow as
// one row or column.
INSTANTIATE_TEST_SUITE_P(Shapes, FrameLinesMeetingTest,
                         ::testing::Values(BufferShape{23, 21, 23}, BufferShape{23, 21, 29},
                                           BufferShape{23, 21, -26}, BufferShape{12, 1, 12},
                                           BufferShape{1, 12, -1}));

std::vector<BufferShape> Shapes() {
    std::vector<BufferShape> shapes = testing::AwkwardBufferShapes();
    shapes.push_back({160, 120, 160});
    shapes.push_back({97, 200, -131});
    return shapes;
}

INSTANTIATE_TEST_SUITE_P(Shapes, FrameLinesTest, ::testing::ValuesIn(Shapes()));

}  // namespace
}  // namespace morvane
