// The literal raster primitives: the stepping rule carried out step by step,
// every step computed from the two ends with two 64-bit divisions, every
// point clipped on its own. Slow and obviously right; the fast primitives in
// render/raster.h are tested and benchmarked against these.
//
// The ring primitives take their angles in closed form, k times the step,
// and the cosines and sines from the C library, rather than adding the step
// up as the fast ones do: an oracle that shared their loop would share its
// mistakes. They form their vertex sums (cx + a + c, ...) with the same
// 32-bit two's-complement wrap as the fast ones, and negate `length` in
// double, so that neither has undefined behaviour for extreme arguments.
// They draw their lines with the long-axis-window forms below, which write
// the same pixels as the literal lines at any length.
#ifndef MORVANE_TESTS_SUPPORT_REFERENCE_RASTER_H
#define MORVANE_TESTS_SUPPORT_REFERENCE_RASTER_H

#include <cstdint>

namespace morvane::reference {

void DrawLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
              std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::uint32_t colour);

void DrawCircle(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t colour);

void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::int32_t length, std::uint32_t colour);
void DrawTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t pitch, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                        std::uint32_t colour);

void DrawGradientLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                      std::int32_t pitch, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1, std::uint32_t startColour, std::uint32_t endColour);

void DrawGradientTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::int32_t cx, std::int32_t cy,
                                std::int32_t radius, std::int32_t length, std::uint32_t innerColour,
                                std::uint32_t outerColour);
void DrawGradientTangentStrokes(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::int32_t cx, std::int32_t cy,
                                std::int32_t radius, std::uint32_t innerColour,
                                std::uint32_t outerColour);

// The literal stepping rule evaluated only at the steps whose longer-axis coordinate
// lies inside the buffer. Along the longer axis step i sits at exactly
// x0 + i or x0 - i (n divides that numerator), so no other step can be
// plotted; every remaining step is computed literally, with its divisions.
// This makes lines of 2^32 steps affordable as an oracle. Its equality with
// the full literal stepping rule is itself tested.
void DrawLineLongAxisWindow(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                            std::int32_t pitch, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                            std::int32_t y1, std::uint32_t colour);
void DrawGradientLineLongAxisWindow(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                    std::int32_t pitch, std::int32_t x0, std::int32_t y0,
                                    std::int32_t x1, std::int32_t y1, std::uint32_t startColour,
                                    std::uint32_t endColour);

}  // namespace morvane::reference

#endif  // MORVANE_TESTS_SUPPORT_REFERENCE_RASTER_H
