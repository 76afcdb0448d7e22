/*
 * Checks the canvas a module draws on: pixels written through target() show up in pixels(),
 * Clear() puts the background back, FinishFrame() settles the alpha byte by AlphaMode, and the
 * constructor throws for sizes out of range. The drawing tests write through the target first,
 * then clear or finish, and read pixels() last.
 */
#include "host/frame/frame_canvas.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace morvane::host {
namespace {

// Draws as a module would: whole words through the Render-style target.
void DrawDiagonal(FrameCanvas& canvas, std::uint32_t colour) {
    const FrameBuffer target = canvas.target();
    // The shorter side bounds the loop, so a 7x5 canvas gets five pixels, (0,0) to (4,4).
    for (std::int32_t i = 0; i < std::min(target.Width, target.Height); ++i) {
        target.Pixels[i + i * target.Pitch] = colour;
    }
}

TEST(FrameCanvas, ClearRestoresTheBackgroundEverywhere) {
    FrameCanvas canvas(7, 5, 0xFF123456u, AlphaMode::Keep);
    DrawDiagonal(canvas, 0x80ABCDEFu);
    canvas.Clear();
    for (std::uint32_t pixel : canvas.pixels()) {
        ASSERT_EQ(pixel, 0xFF123456u);
    }
}

TEST(FrameCanvas, TargetIsPackedRowsOfTheCanvasSize) {
    FrameCanvas canvas(7, 5, 0, AlphaMode::Keep);
    const FrameBuffer target = canvas.target();
    EXPECT_EQ(target.Width, 7);
    EXPECT_EQ(target.Height, 5);
    EXPECT_EQ(target.Pitch, 7);
    // Column 3 of row 2 is index 3 + 2 * 7 = 17; the write shows in pixels() without
    // FinishFrame().
    target.Pixels[3 + 2 * target.Pitch] = 0x11223344u;
    EXPECT_EQ(canvas.pixels()[3 + 2 * 7], 0x11223344u);
}

TEST(FrameCanvas, OpaqueModeSetsOnlyTheAlphaByte) {
    FrameCanvas canvas(6, 4, 0x00000000u, AlphaMode::ForceOpaque);
    DrawDiagonal(canvas, 0x80505050u);
    canvas.FinishFrame();
    EXPECT_EQ(canvas.pixels()[0], 0xFF505050u);
    // Off the diagonal, so the undrawn background gets full alpha too.
    EXPECT_EQ(canvas.pixels()[1], 0xFF000000u);
    EXPECT_EQ(canvas.pixels()[1 + 6], 0xFF505050u);
}

// Transparent output keeps alpha; an opaque output that drops it has no
// pass to set it.
TEST(FrameCanvas, TransparentAndUnreadModesKeepAlphaAsDrawn) {
    for (const AlphaMode mode : {AlphaMode::Keep, AlphaMode::Unread}) {
        FrameCanvas canvas(6, 4, 0x00000000u, mode);
        DrawDiagonal(canvas, 0x80505050u);
        canvas.FinishFrame();
        EXPECT_EQ(canvas.pixels()[0], 0x80505050u);
        EXPECT_EQ(canvas.pixels()[1], 0x00000000u);
    }
}

TEST(FrameCanvas, RejectsSizesOutOfRange) {
    // Zero, a negative side, and one past the largest allowed.
    for (const auto& [width, height] : {std::pair{0, 10}, {10, -1}, {kMaxCanvasSide + 1, 10}}) {
        EXPECT_THROW(FrameCanvas(width, height, 0, AlphaMode::Keep), std::invalid_argument)
            << width << "x" << height;
    }
}

}  // namespace
}  // namespace morvane::host
