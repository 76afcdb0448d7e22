// The literal frame renderer: every step of a frame carried out in order,
// one point at a time, with nothing worked out ahead. Each point asks the ball for
// PointAt (four sines and cosines) and the camera for ScreenX and ScreenY;
// each curve sample evaluates its displacement's sine afresh; every line is
// drawn by the literal rasteriser (two divisions per step). Slow and
// obviously right: the module's renderer (render/frame_renderer.h) is tested
// and benchmarked against it.
//
// RenderFrame uses the same sine, cosine and logarithm as the module
// (numeric/portable_math.h) and the same double-to-integer conversion, so
// the two must agree on every pixel and on the ball's state after each frame.
// RenderFrameCLibraryMath is the same renderer with the C library's sin, cos
// and log, what anyone would write first: the benchmarks' baseline. Its
// pixels may differ from the module's where the C library rounds a value
// differently (now and then on glibc, more often on 32-bit Windows).
#ifndef MORVANE_TESTS_SUPPORT_REFERENCE_RENDERER_H
#define MORVANE_TESTS_SUPPORT_REFERENCE_RENDERER_H

#include <cstdint>

#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "render/frame_renderer.h"
#include "tests/support/reference_raster.h"

namespace morvane::reference {

// One frame, step by step, with every line drawn by `drawLine`: the literal
// reference::DrawLine by default. reference::DrawLineLongAxisWindow writes
// the same pixels and keeps frames whose points lie billions of pixels away
// (huge drawing scales, the camera inside the ball) affordable.
void RenderFrame(Ellipsoid& ball, const PerspectiveCamera& camera, const Settings& settings,
                 std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 const FrameData& frame, DrawLineFunction drawLine = DrawLine);

// The same with std::sin, std::cos and std::log for every sine, cosine and
// logarithm (the ball's turn and PointAt included).
void RenderFrameCLibraryMath(Ellipsoid& ball, const PerspectiveCamera& camera,
                             const Settings& settings, std::uint32_t* pixels, std::int32_t width,
                             std::int32_t height, std::int32_t pitch, const FrameData& frame,
                             DrawLineFunction drawLine = DrawLine);

}  // namespace morvane::reference

#endif  // MORVANE_TESTS_SUPPORT_REFERENCE_RENDERER_H
