// The stepping rule of every line (render/raster.h), as a walk: the one
// step that DrawLine, DrawGradientLine and the frame's lines inside the
// buffer all take, and the choices of axis and direction it starts from.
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
// A line with both ends inside the buffer is walked from both ends at once,
// without any division. Every numerator is >= 0 there (b0, b1 >= 0), so
// truncation is flooring: the pixel is q and N = q * n + r with r in
// [0, n). Where a step subtracts d from N instead of adding it (the short
// coordinate falls along the walk), r falls by d and the pixel moves one
// row or column back when r would go negative (a borrow). Written in the
// complement s = n - 1 - r, also in [0, n), that is the same rule as
// above: s grows by d, and r - d < 0 exactly when s + d >= n, where s
// drops by n. So from either end the walk takes the one step of the rule,
// in s where the short coordinate falls and in r where it grows, moving
// by that end's own strides. At an end N = n * b, so r = 0 (s = n - 1):
// both walks start exactly, from the end points themselves.
//
// Pixels are addressed by word offsets from the buffer's first pixel: the
// long axis moves the offset by +-1 or +-pitch per step, the short axis by
// +-1 or +-pitch on a carry. Offsets rather than pointers, because the step
// after the last one may lie outside the buffer, where only an integer may
// point.
#ifndef MORVANE_RENDER_LINE_WALK_H
#define MORVANE_RENDER_LINE_WALK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace morvane {

// Clipped lines (WalkLine, for DrawLine) of at least twice this many steps
// are walked as two halves at once: below it the division that starts the
// second half costs more than the overlap saves. Lines inside the buffer
// need no division to start from both ends (WalkBothEnds), and always do.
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

// `Int` must hold the differences of the coordinates (int64_t does for any
// line). When |dx| equals |dy|, x is the long axis.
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

// The step of the rule for one line: the remainder r in [0, n) becomes the
// next step's, and the result is the words from this step's pixel to the
// next. The carry is computed, not branched on: on most lines it comes at
// no pattern a predictor could learn, and a mispredicted branch every few
// pixels would cost several times the store. The next remainder is the
// smaller, as unsigned numbers, of r + d - n (when that is negative it is
// huge) and r + d; the step moves along the short axis as well where
// r + d - n >= 0. `Step` must hold r + d < 2n.
template <typename Step>
class StepRule {
  public:
    StepRule(Step n, Step d, std::ptrdiff_t majorStep, std::ptrdiff_t minorStep)
        : d_(d), carryAt_(d - n), diagonalStep_(majorStep + minorStep), minorStep_(minorStep) {}

    std::ptrdiff_t Advance(Step& r) const {
        using Unsigned = std::make_unsigned_t<Step>;
        const Step carried = r + carryAt_;
        const Step kept = r + d_;
        r = static_cast<Step>(
            std::min(static_cast<Unsigned>(carried), static_cast<Unsigned>(kept)));
        // All ones where the step does not carry (carried < 0), else 0.
        const auto stays =
            static_cast<std::ptrdiff_t>(carried >> std::numeric_limits<Step>::digits);
        return diagonalStep_ - (minorStep_ & stays);
    }

  private:
    Step d_;
    Step carryAt_;
    std::ptrdiff_t diagonalStep_;
    std::ptrdiff_t minorStep_;
};

// Walks steps first to last of a line of n steps. `offset` is the word
// offset of step `first`, `remainder` the remainder of N(first) / n, in
// [0, n), and `d` = minorTo - minorFrom. plot(offset, i) is called for
// every step with its word offset and its index counted from (x0, y0).
// `Step` is ShortStep when n < 2^30, so that remainder + d < 2n fits in
// a machine word: the loop then runs in single registers on 32-bit targets
// too, and needs no widening on 64-bit ones.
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
    const StepRule<Step> rule(n, d, majorStep, minorStep);
    const auto step = [&](std::ptrdiff_t& at, Step& r, Step i) {
        plot(at, reversed ? n - i : i);
        at += rule.Advance(r);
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

// A line with both ends inside the buffer, set up to be walked from both
// ends (WalkBothEnds). The strides are those of the walk from (x0, y0); the
// walk from (x1, y1) moves by their negations.
struct InsideLine {
    ShortStep n;                 // steps: max(|x1 - x0|, |y1 - y0|)
    ShortStep d;                 // min(|x1 - x0|, |y1 - y0|)
    ShortStep remainder;         // at (x0, y0): 0 (r) or n - 1 (s)
    std::ptrdiff_t majorStep;    // words per step from (x0, y0)
    std::ptrdiff_t minorStep;    // words per carry from (x0, y0)
    std::ptrdiff_t startOffset;  // of (x0, y0)
    std::ptrdiff_t endOffset;    // of (x1, y1)
};

// Every choice is made with masks rather than branches (GCC turns the
// equivalent conditional expressions into branches): which axis is long and
// which way each one runs come at no pattern a predictor could learn
// either. x is the long axis when |dx| == |dy|, as for OrientLine. The walk
// from (x0, y0) counts in r where its short coordinate grows (or stays), in
// s where it falls; the walk from (x1, y1) the other way round.
inline InsideLine OrientInside(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                               std::ptrdiff_t pitch) {
    constexpr int kSignShift = std::numeric_limits<ShortStep>::digits;
    const ShortStep sx = ShortStep{x1} - x0;
    const ShortStep sy = ShortStep{y1} - y0;
    // All ones where the difference is negative, else 0.
    const ShortStep xFalls = sx >> kSignShift;
    const ShortStep yFalls = sy >> kSignShift;
    const ShortStep dx = (sx ^ xFalls) - xFalls;
    const ShortStep dy = (sy ^ yFalls) - yFalls;
    const std::ptrdiff_t xStep = 1 | xFalls;
    const std::ptrdiff_t yStep = (pitch ^ yFalls) - yFalls;
    // All ones where x is the long axis (dx >= dy); both are below 2^30.
    const ShortStep xLong = (dy - dx - 1) >> kSignShift;
    const ShortStep n = dy ^ ((dx ^ dy) & xLong);
    const ShortStep minorFalls = xFalls ^ ((xFalls ^ yFalls) & xLong);
    return {.n = n,
            .d = dx ^ ((dx ^ dy) & xLong),
            .remainder = (n - 1) & minorFalls,
            .majorStep = yStep ^ ((xStep ^ yStep) & xLong),
            .minorStep = xStep ^ ((xStep ^ yStep) & xLong),
            .startOffset = std::ptrdiff_t{x0} + std::ptrdiff_t{y0} * pitch,
            .endOffset = std::ptrdiff_t{x1} + std::ptrdiff_t{y1} * pitch};
}

// Walks a line with both ends inside the buffer from both ends at once, by
// the one rule (StepRule), and calls plot(offset) for every step. The two
// walks take n / 2 + 1 steps each and so cover all n + 1: where n is even
// they meet on the middle step and both plot it, which only matters to a
// plot that does not write the same thing twice; the frame's lines store
// one colour. No division, and no step left over to branch on.
template <typename Plot>
inline void WalkBothEnds(const InsideLine& line, Plot& plot) {
    const StepRule<ShortStep> rule(line.n, line.d, line.majorStep, line.minorStep);
    std::ptrdiff_t fromStart = line.startOffset;
    std::ptrdiff_t fromEnd = line.endOffset;
    ShortStep startRemainder = line.remainder;
    ShortStep endRemainder = line.n - 1 - line.remainder;
    plot(fromStart);
    plot(fromEnd);
    for (ShortStep k = line.n >> 1; k > 0; --k) {
        fromStart += rule.Advance(startRemainder);
        fromEnd -= rule.Advance(endRemainder);
        plot(fromStart);
        plot(fromEnd);
    }
}

#if defined(__wasm_simd128__)
// WalkBothEnds in WebAssembly, with `colour` stored at every step: the two
// walks as two lanes of one vector, each taking the step of the rule
// (StepRule), lane 0 from (x0, y0), lane 1 from (x1, y1) by the negated
// strides. A browser's compiler has fewer registers for WebAssembly than a
// native compiler has: the two walks' remainders, offsets and strides as
// scalars do not fit, and some of them go through memory at every step,
// which makes each step wait longer; in vector registers they all fit.
// The lanes hold byte addresses rather than word offsets, so that a store
// takes no address arithmetic of its own. Everything is computed modulo
// 2^32, as the lanes add (and as the addresses of the 32-bit memory are):
// every address the walk reaches is a pixel of the line.
inline void WalkBothEndsInLanes(const InsideLine& line, std::uint32_t* pixels,
                                std::uint32_t colour) {
    const auto lane = [](std::ptrdiff_t value) { return static_cast<std::uint32_t>(value); };
    const auto bytes = [&](std::ptrdiff_t words) { return lane(words) * sizeof(std::uint32_t); };
    const auto base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pixels));
    const std::uint32_t diagonal = bytes(line.majorStep) + bytes(line.minorStep);
    const std::uint32_t minor = bytes(line.minorStep);
    const v128_t d = wasm_u32x4_splat(lane(line.d));
    const v128_t carryAt = wasm_u32x4_splat(lane(line.d) - lane(line.n));
    const v128_t diagonalStep = wasm_u32x4_make(diagonal, 0u - diagonal, 0, 0);
    const v128_t minorStep = wasm_u32x4_make(minor, 0u - minor, 0, 0);
    v128_t remainder =
        wasm_u32x4_make(lane(line.remainder), lane(line.n - 1 - line.remainder), 0, 0);
    v128_t address =
        wasm_u32x4_make(base + bytes(line.startOffset), base + bytes(line.endOffset), 0, 0);
    const auto plot = [colour](v128_t at) {
        *reinterpret_cast<std::uint32_t*>(std::uintptr_t{wasm_u32x4_extract_lane(at, 0)}) = colour;
        *reinterpret_cast<std::uint32_t*>(std::uintptr_t{wasm_u32x4_extract_lane(at, 1)}) = colour;
    };
    plot(address);
    for (ShortStep k = line.n >> 1; k > 0; --k) {
        const v128_t carried = wasm_i32x4_add(remainder, carryAt);
        remainder = wasm_u32x4_min(carried, wasm_i32x4_add(remainder, d));
        // All ones in a lane whose step does not carry (carried < 0), else 0.
        const v128_t stays = wasm_i32x4_shr(carried, 31);
        address =
            wasm_i32x4_add(address, wasm_i32x4_sub(diagonalStep, wasm_v128_and(minorStep, stays)));
        plot(address);
    }
}
#endif

}  // namespace morvane

#endif  // MORVANE_RENDER_LINE_WALK_H
