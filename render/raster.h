// Raster primitives: lines, circles and tangent strokes drawn into a 32-bit
// frame buffer.
//
// Every primitive takes the buffer first: pixels, width, height, pitch.
// Pixel (x, y) is the word at index x + y * pitch from pixels; pitch counts
// pixels, not bytes, and may exceed width or be negative. A point is written
// only when 0 <= x < width and 0 <= y < height; each point is tested on its
// own, so a line whose ends lie outside still draws the part that falls
// inside. Primitives write whole words, read none, allocate nothing and keep
// no state.
//
// The one-colour primitives write the colour unchanged. The gradient
// primitives interpolate each of the colour's four bytes on its own (byte 0
// is bits 0-7), rounding down; no byte carries into its neighbour.
//
// Stepping rule of every line, from (x0, y0) to (x1, y1):
//   plot (x0, y0); n = max(|x1 - x0|, |y1 - y0|); for i = 1..n plot
//   (((n - i) * x0 + i * x1) / n, ((n - i) * y0 + i * y1) / n)
// with integer division truncating toward zero (not rounding, not flooring:
// an exact -0.5 lands on 0). Step i from A to B uses the same numerators as
// step n - i from B to A, so both directions write the same pixels.
//
// Integer arguments are signed 32-bit and may take any value: the
// numerators are formed exactly, and steps that can only fall outside the
// buffer are skipped without changing a single pixel.
//
// The ring primitives add their vertex offsets to the centre in 32-bit
// two's-complement arithmetic: a sum such as cx + radius beyond the 32-bit
// range wraps around, as on a 32-bit machine, rather than being undefined.
// The tangent offset -length * sin(theta) negates length in double, so a
// length of -2147483648 gives 2147483648 * sin(theta), the exact value,
// instead of negating -2147483648 as an int.
#ifndef MORVANE_RENDER_RASTER_H
#define MORVANE_RENDER_RASTER_H

#include <cstdint>

namespace morvane {

void DrawLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
              std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::uint32_t colour);

// A closed polygon of 40 chords around (cx, cy): 20 steps of 0.1570796326795
// radians and their reflections through the centre.
void DrawCircle(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t colour);

// 40 strokes, each starting on the circle of the given radius and running
// `length` along its tangent in the direction of growing angle, with their
// reflections through the centre.
void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::int32_t length, std::uint32_t colour);
// The same with length equal to radius.
void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::uint32_t colour);

// The pixels of DrawLine; the colour runs from startColour to endColour,
// changing on every second step only.
void DrawGradientLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                      std::int32_t pitch, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1, std::uint32_t startColour, std::uint32_t endColour);

// DrawTangentStrokes with each stroke a gradient from innerColour on the
// circle to outerColour at its outer end.
void DrawGradientTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::int32_t cx, std::int32_t cy,
                                std::int32_t radius, std::int32_t length, std::uint32_t innerColour,
                                std::uint32_t outerColour);
// The same with length equal to radius.
void DrawGradientTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::int32_t cx, std::int32_t cy,
                                std::int32_t radius, std::uint32_t innerColour,
                                std::uint32_t outerColour);

}  // namespace morvane

#endif  // MORVANE_RENDER_RASTER_H
