// The stepping rule of every line (render/raster.h), as a walk: the one
// loop that DrawLine, DrawGradientLine and the frame's lines inside the
// buffer all run, and the one choice of axis and direction it starts from.
//
// How it is walked without dividing at every step. Call the axis with
// |d| = n the long axis (x when |dx| == |dy|; on the diagonal either choice
// gives the same pixels). Its numerator is n * a0 + i * (+-n), so step i
// sits at exactly a0 + i or a0 - i: one pixel per step. The short axis has
// the numerator N(i) = n * b0 + i * d, |d| <= n, and the pixel
// trunc(N(i) / n). Step i of the line from A to B is step n - i of the line
// from B to A (same numerators), and no two steps share a pixel, so the
// line is walked in whichever direction makes d >= 0. From the quotient q
// and remainder r of N at the first step walked, each step adds d to r and
// moves the pixel one row or column on when r reaches n. That reproduces
// trunc(N(i) / n) exactly as long as N(first) > -n, that is as long as the
// walk starts at a pixel >= 0: r is then in (-n, n), negative only while
// -n < N < 0 and the pixel is 0, and from a negative r the sum stays below
// n, so the pixel stays 0 where truncation and flooring part ways.
//
// Pixels are addressed by word offsets from the buffer's first pixel: the
// long axis moves the offset by +-1 or +-pitch per step, the short axis by
// 1 or pitch on a carry. Offsets rather than pointers, because the step
// after the last one may lie outside the buffer, where only an integer may
// point.
#ifndef MORVANE_RENDER_LINE_WALK_H
#define MORVANE_RENDER_LINE_WALK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace morvane {

// Lines of at least twice this many steps are walked as two halves at once
// (WalkLine): below it the division that starts the second half costs more
// than the overlap saves.
inline constexpr int kSplitWalkAt = 16;

// The step type of lines under 2^30 steps: a machine word.
using ShortStep = std::ptrdiff_t;

// A line ready to be walked: its long ("major") and short ("minor") axis,
// each with its end coordinates in walking order, the buffer's size along
// it and the words between neighbouring pixels along it (1 or pitch).
template <typename Int>
struct OrientedLine {
    Int n;          // steps: max(|x1 - x0|, |y1 - y0|)
    Int d;          // minorTo - minorFrom, never negative
    Int majorFrom;  // long-axis coordinate where the walk starts
    Int majorTo;
    Int minorFrom;  // short-axis coordinate where the walk starts: the smaller
    Int minorTo;
    Int majorSize;
    Int minorSize;
    std::ptrdiff_t majorStride;
    std::ptrdiff_t minorStride;
    std::ptrdiff_t majorStep;  // +-majorStride: words per step, in walking order
    bool reversed;             // walked from (x1, y1): step i of the walk is step n - i

    // The word offset of the walk's first end, for an end inside the buffer.
    std::ptrdiff_t StartOffset() const {
        return static_cast<std::ptrdiff_t>(majorFrom) * majorStride +
               static_cast<std::ptrdiff_t>(minorFrom) * minorStride;
    }
};

// A line with long-axis ends a0, a1 and short-axis ends b0, b1, walked so
// that the short axis grows.
template <typename Int>
OrientedLine<Int> WalkingOrder(Int a0, Int a1, Int b0, Int b1, Int n, Int d, Int majorSize,
                               Int minorSize, std::ptrdiff_t majorStride,
                               std::ptrdiff_t minorStride) {
    const bool reversed = b1 < b0;
    const Int from = reversed ? a1 : a0;
    const Int to = reversed ? a0 : a1;
    return {.n = n,
            .d = d,
            .majorFrom = from,
            .majorTo = to,
            .minorFrom = reversed ? b1 : b0,
            .minorTo = reversed ? b0 : b1,
            .majorSize = majorSize,
            .minorSize = minorSize,
            .majorStride = majorStride,
            .minorStride = minorStride,
            .majorStep = to >= from ? majorStride : -majorStride,
            .reversed = reversed};
}

// True when both ends lie beyond the same edge of a width x height buffer:
// every step's coordinate lies between the ends' (a numerator of at most
// n * -1 gives at most -1, one of at least n * size at least size), so no
// step is inside. Lines far off the buffer, common in frames drawn large,
// are known to draw nothing from this test alone.
inline bool BeyondOneEdge(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::int32_t width, std::int32_t height) {
    return (x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width && x1 >= width) ||
           (y0 >= height && y1 >= height);
}

// `Int` must hold the differences of the coordinates: int64_t for any line,
// int32_t where both ends lie inside the buffer. When |dx| equals |dy|, x
// is the long axis.
template <typename Int>
OrientedLine<Int> OrientLine(Int x0, Int y0, Int x1, Int y1, Int width, Int height,
                             std::ptrdiff_t pitch) {
    const Int dx = x1 < x0 ? x0 - x1 : x1 - x0;
    const Int dy = y1 < y0 ? y0 - y1 : y1 - y0;
    if (dx >= dy) {
        return WalkingOrder(x0, x1, y0, y1, dx, dy, width, height, 1, pitch);
    }
    return WalkingOrder(y0, y1, x0, x1, dy, dx, height, width, pitch, 1);
}

// Walks steps first to last of a line of n steps. `offset` is the word
// offset of step `first`, `remainder` the remainder of N(first) / n, in
// [0, n), and `d` = minorTo - minorFrom. plot(offset, i) is called for
// every step with its word offset and its index counted from (x0, y0).
// `Step` is ShortStep when n < 2^30, so that remainder + d < 2n fits in
// a machine word: the loop then runs in single registers on 32-bit targets
// too, and needs no widening on 64-bit ones.
//
// The carry is computed, not branched on: on most lines it comes at no
// pattern a predictor could learn, and a mispredicted branch every few
// pixels would cost several times the store. The next remainder is the
// smaller, as unsigned numbers, of r + d - n (when that is negative it is
// huge) and r + d; the step moves along the short axis as well where
// r + d - n >= 0.
//
// Each step waits for the previous step's remainder, so a long line is
// walked as two halves at once: the second half starts from the quotient
// and remainder of N(first + h) = N(first) + h * d by n, found with one
// division. No two steps share a pixel, so the order in which a line's own
// pixels are written does not matter.
template <typename Step, typename Plot>
inline void WalkLine(std::ptrdiff_t offset, std::ptrdiff_t majorStep, std::ptrdiff_t minorStep,
                     Step first, Step last, Step n, Step d, Step remainder, bool reversed,
                     Plot& plot) {
    using Unsigned = std::make_unsigned_t<Step>;
    const Step carryAt = d - n;
    const std::ptrdiff_t diagonalStep = majorStep + minorStep;
    const auto step = [&](std::ptrdiff_t& at, Step& r, Step i) {
        plot(at, reversed ? n - i : i);
        const Step carried = r + carryAt;
        const Step kept = r + d;
        r = static_cast<Step>(
            std::min(static_cast<Unsigned>(carried), static_cast<Unsigned>(kept)));
        // All ones where the step does not carry (carried < 0), else 0.
        const auto stays =
            static_cast<std::ptrdiff_t>(carried >> std::numeric_limits<Step>::digits);
        at += diagonalStep - (minorStep & stays);
    };
    Step i = first;
    {
        const Step h = (last - first + 1) / 2;
        if (n < (Step{1} << 30) && h >= kSplitWalkAt) {
            // n < 2^30, so N(first) + h * d - n * q0 < 2^60 fits.
            const std::int64_t ahead = std::int64_t{remainder} + std::int64_t{h} * d;
            const std::int64_t carries = ahead / n;
            std::ptrdiff_t secondAt = offset + static_cast<std::ptrdiff_t>(h) * majorStep +
                                      static_cast<std::ptrdiff_t>(carries) * minorStep;
            Step secondRemainder = static_cast<Step>(ahead - carries * n);
            for (Step k = 0; k < h; ++k) {
                step(offset, remainder, first + k);
                step(secondAt, secondRemainder, first + h + k);
            }
            if (first + 2 * h == last) {
                step(secondAt, secondRemainder, last);
            }
            return;
        }
    }
    for (; i <= last; ++i) {
        step(offset, remainder, i);
    }
}

}  // namespace morvane

#endif  // MORVANE_RENDER_LINE_WALK_H
