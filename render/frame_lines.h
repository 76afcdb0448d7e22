// The frame's lines, drawn with the stepping rule of DrawLine, with a
// shortcut for the common case.
//
// Almost every line of a frame lies wholly inside the buffer: then no step
// needs clipping, and the line is walked from both of its ends at once
// (render/line_walk.h, WalkBothEnds), each walk starting exactly at its end
// point, without DrawLine's search for the steps inside and without a
// division. Every other line goes to DrawLine, which clips exactly, unless
// both its ends lie beyond the same edge, when it draws nothing. Both take
// the same step (StepRule), so the shortcut writes exactly DrawLine's
// pixels.
#ifndef MORVANE_RENDER_FRAME_LINES_H
#define MORVANE_RENDER_FRAME_LINES_H

#include <cstddef>
#include <cstdint>

#include "render/line_walk.h"
#include "render/raster.h"

namespace morvane {

class FrameLines {
  public:
    FrameLines(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch)
        : pixels_(pixels),
          width_(width),
          height_(height),
          pitch_(pitch),
          shortcut_(width < kLargestShortcut && height < kLargestShortcut) {}

    // False when the buffer has no pixel at all (width or height 0 or
    // less): then no line can write anything.
    bool HasPixels() const { return width_ > 0 && height_ > 0; }

    // Always inlined into the frame's loops: Clang left it out of line for
    // WebAssembly, where a browser's call costs the page's Render some 5%.
    [[gnu::always_inline]] void operator()(std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                           std::int32_t y1, std::uint32_t colour) const {
        if (shortcut_ && Inside(x0, y0) && Inside(x1, y1)) {
            DrawInside(x0, y0, x1, y1, colour);
        } else if (!BeyondOneEdge(x0, y0, x1, y1, width_, height_)) {
            // Lines wholly beyond one edge, most of those not inside, are
            // passed over here without a call.
            DrawLine(pixels_, width_, height_, pitch_, x0, y0, x1, y1, colour);
        }
    }

  private:
    // The shortcut's remainder plus its step stays below 2n, which must fit
    // in 32 bits: lines of 2^30 steps or more (only in buffers that wide or
    // tall) go to DrawLine.
    static constexpr std::int32_t kLargestShortcut = std::int32_t{1} << 30;

    // Requires HasPixels() for the unsigned comparison to mean 0 <= x < width.
    bool Inside(std::int32_t x, std::int32_t y) const {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width_) &&
               static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height_);
    }

    // Both ends inside the buffer: no difference overflows, no step leaves
    // the buffer, and both ends start the walk exactly.
    void DrawInside(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::uint32_t colour) const {
        const InsideLine line = OrientInside(x0, y0, x1, y1, pitch_);
#if defined(__wasm_simd128__)
        WalkBothEndsInLanes(line, pixels_, colour);
#else
        std::uint32_t* const pixels = pixels_;
        const auto plot = [pixels, colour](std::ptrdiff_t at) { pixels[at] = colour; };
        WalkBothEnds(line, plot);
#endif
    }

    std::uint32_t* pixels_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pitch_;
    bool shortcut_;
};

}  // namespace morvane

#endif  // MORVANE_RENDER_FRAME_LINES_H
