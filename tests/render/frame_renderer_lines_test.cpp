// The frame's line drawing (render/frame_lines.h) against the literal line
// rule: its shortcut for lines wholly inside the buffer and its hand-over to
// DrawLine for every other line must write exactly the same pixels.
#include "render/frame_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/render/line_cases.h"
#include "tests/support/fenced_buffer.h"
#include "tests/support/reference_raster.h"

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

std::vector<BufferShape> Shapes() {
    std::vector<BufferShape> shapes = testing::AwkwardBufferShapes();
    shapes.push_back({160, 120, 160});
    shapes.push_back({97, 200, -131});
    return shapes;
}

INSTANTIATE_TEST_SUITE_P(Shapes, FrameLinesTest, ::testing::ValuesIn(Shapes()));

}  // namespace
}  // namespace morvane
