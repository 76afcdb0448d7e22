// The frame drawing: a wire-frame ball turned by the spectrum's energy and
// two waveform curves over it, drawn into a 32-bit frame buffer.
//
// Usage:
//
//     Ellipsoid ball;                         // turned by every call
//     PerspectiveCamera camera(0, 130, 0);    // only read
//     Settings settings = kDefaultSettings;   // render/frame_settings.h
//     RenderFrame(ball, camera, settings, pixels, width, height, pitch, frameData);
//
// One call, in this order:
//   1. halfWidth = width / 2, halfHeight = height / 2 (truncating toward
//      zero); s = height * DrawScale.
//   2. The band sums SL, SR of spectrum bins 32-47, 64-95 and 128-191 of
//      channel 0 and channel 1 give dL = SL * 0.01 - 2.0 and
//      dR = SR * 0.01 - 1.2; the ball turns by Rotate(0.0, dL, dR).
//   3. With StrechBall not 0, s is multiplied by ln((dL + dR) + 6.2).
//   4. 110 lattice points (10 meridians of 11 rows) are placed and joined
//      by 100 meridian lines and 80 parallel lines in BallColour.
//   5. Each waveform channel becomes a chain of 512 points and 511 lines,
//      channel 0 in LeftColour, channel 1 in RightColour, one left and one
//      right line per sample.
// That is 1202 line calls per frame, always; in each, the point just placed
// is the first end and the earlier point the second.
//
// Placing the surface point (u, v): p = ball.PointAt(u, v), then
//   x = T(camera.ScreenX(p) * s) + halfWidth
//   y = T(camera.ScreenY(p) * s) + halfHeight
// where T is TruncateToInt32 (toward zero; NaN gives 0; beyond the 32-bit
// range it saturates) and the addition saturates at the 32-bit limits
// instead of overflowing. So a point whose projection is NaN lands on the
// centre, and one whose projection is infinite or huge lands at the far
// edge of the 32-bit plane, where the line rasteriser plots only the part
// of its line that crosses the buffer.
//
// Nothing is allocated; the points live in fixed tables local to the call. The buffer
// and the frame data are used only during the call; the frame data is only
// read (bytes 0 to 1475).
#ifndef MORVANE_RENDER_FRAME_RENDERER_H
#define MORVANE_RENDER_FRAME_RENDERER_H

#include <cstdint>

#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "render/frame_settings.h"

namespace morvane {

// The form of the line primitive the frame is drawn with (DrawLine's).
using DrawLineFunction = void (*)(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                  std::int32_t pitch, std::int32_t x0, std::int32_t y0,
                                  std::int32_t x1, std::int32_t y1, std::uint32_t colour);

// Draws one frame. Turns `ball` once; reads `camera` and `settings`. The
// four buffer values are passed on to `drawLine` exactly as received.
// `drawLine` is DrawLine in the module; tests pass a recorder.
void RenderFrame(Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
                 std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 const FrameData& frame, DrawLineFunction drawLine);

// The same, drawn with DrawLine.
void RenderFrame(Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
                 std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 const FrameData& frame);

// a + b, held at the signed 32-bit limits instead of overflowing.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b);

}  // namespace morvane

#endif  // MORVANE_RENDER_FRAME_RENDERER_H
