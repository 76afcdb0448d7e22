// The frame's lines, drawn into the buffer with the stepping rule of
// DrawLine (render/raster.h), with a shortcut for the common case.
//
// Almost every line of a frame lies wholly inside the buffer: then no step
// needs a clipping test, every numerator is non-negative (so truncation is
// plain flooring), and the walk is the textbook one: one pixel along the
// long axis per step, and one along the short axis whenever the carried
// remainder of the short axis's numerator reaches n: by a branch where
// the slope makes it predictable, by conditional selection elsewhere (which
// measured a few per cent faster on loud frames, and no slower on quiet
// ones). Every other line goes to DrawLine, which clips exactly.
//
// The shortcut writes exactly DrawLine's pixels: the walk starts from the
// end with the smaller short-axis coordinate (step i from A is step n - i
// from B, and no two steps of a line share a pixel, so the direction does
// not matter), and when |dx| equals |dy| x counts as the long axis, as in
// DrawLine (on the diagonal either choice gives the same pixels).
#ifndef MORVANE_RENDER_FRAME_LINES_H
#define MORVANE_RENDER_FRAME_LINES_H

#include <cstddef>
#include <cstdint>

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

    void operator()(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::uint32_t colour) const {
        if (shortcut_ && Inside(x0, y0) && Inside(x1, y1)) {
            DrawInside(x0, y0, x1, y1, colour);
        } else {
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

    // Both ends inside the buffer: no difference overflows and no step
    // leaves the buffer.
    void DrawInside(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::uint32_t colour) const {
        const std::int32_t dx = x1 - x0;
        const std::int32_t dy = y1 - y0;
        const std::int32_t absDx = dx < 0 ? -dx : dx;
        const std::int32_t absDy = dy < 0 ? -dy : dy;
        std::int32_t n = 0;
        std::int32_t shortDelta = 0;
        std::ptrdiff_t longStep = 0;
        std::ptrdiff_t shortStep = 0;
        std::int32_t startX = x0;
        std::int32_t startY = y0;
        if (absDx >= absDy) {
            // x is the long axis; walk so that y grows.
            n = absDx;
            shortDelta = absDy;
            const bool fromSecond = dy < 0;
            startX = fromSecond ? x1 : x0;
            startY = fromSecond ? y1 : y0;
            longStep = (fromSecond ? -dx : dx) < 0 ? -1 : 1;
            shortStep = pitch_;
        } else {
            // y is the long axis; walk so that x grows.
            n = absDy;
            shortDelta = absDx;
            const bool fromSecond = dx < 0;
            startX = fromSecond ? x1 : x0;
            startY = fromSecond ? y1 : y0;
            longStep = (fromSecond ? -dy : dy) < 0 ? -static_cast<std::ptrdiff_t>(pitch_)
                                                   : static_cast<std::ptrdiff_t>(pitch_);
            shortStep = 1;
        }
        // Word offsets rather than pointers: the step after the last one may
        // point outside the buffer, which only an integer may do.
        std::ptrdiff_t offset =
            static_cast<std::ptrdiff_t>(startX) +
            static_cast<std::ptrdiff_t>(startY) * static_cast<std::ptrdiff_t>(pitch_);
        // Slopes near 0 or 1 carry predictably; in between, a branch on the
        // carry mispredicts often, so the carry is selected instead.
        const std::int64_t quarters = std::int64_t{shortDelta} * 4;
        const bool predictable = quarters <= n || quarters >= std::int64_t{n} * 3;
        if (predictable) {
            WalkBranching(offset, n, shortDelta, longStep, shortStep, colour);
        } else {
            WalkSelecting(offset, n, shortDelta, longStep, shortStep, colour);
        }
    }

    void WalkBranching(std::ptrdiff_t offset, std::int32_t n, std::int32_t shortDelta,
                       std::ptrdiff_t longStep, std::ptrdiff_t shortStep,
                       std::uint32_t colour) const {
        std::int32_t remainder = 0;
        for (std::int32_t i = 0; i <= n; ++i) {
            pixels_[offset] = colour;
            offset += longStep;
            remainder += shortDelta;
            if (remainder >= n) {
                remainder -= n;
                offset += shortStep;
            }
        }
    }

    // The same walk with the carry chosen by conditional moves; the
    // remainder's chain is only add, subtract, select.
    void WalkSelecting(std::ptrdiff_t offset, std::int32_t n, std::int32_t shortDelta,
                       std::ptrdiff_t longStep, std::ptrdiff_t shortStep,
                       std::uint32_t colour) const {
        const std::ptrdiff_t diagonalStep = longStep + shortStep;
        std::int32_t remainder = 0;
        for (std::int32_t i = 0; i <= n; ++i) {
            pixels_[offset] = colour;
            const std::int32_t next = remainder + shortDelta;
            const std::int32_t wrapped = next - n;
            const bool carry = wrapped >= 0;
            remainder = carry ? wrapped : next;
            offset += carry ? diagonalStep : longStep;
        }
    }

    std::uint32_t* pixels_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pitch_;
    bool shortcut_;
};

}  // namespace morvane

#endif  // MORVANE_RENDER_FRAME_LINES_H
