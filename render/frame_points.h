// The surface points of one frame, projected onto the camera's screen:
// the 110 lattice points and the 512 points of each curve, as the doubles
// ScreenX and ScreenY yield for them, before the drawing factor.
//
// Each value is bit for bit what Ellipsoid::PointAt followed by
// PerspectiveCamera::ScreenX and ScreenY give for the point's (u, v): the
// same surface kernel (Ellipsoid::PointAtAngles) and the same projection
// (PerspectiveProjection) do the arithmetic, and only work whose result is
// known to be the same is saved:
// - the sines and cosines of the parameters that never change come from
//   the tables built at load (render/frame_tables.h);
// - within a frame a curve's latitude depends on the sample's byte alone,
//   so its sine and cosine are computed once per distinct byte value and
//   curve instead of once per sample;
// - Dot(E, E), which ScreenX and ScreenY work out on every call, once per
//   frame, and the two coordinates of a point in one go.
#ifndef MORVANE_RENDER_FRAME_POINTS_H
#define MORVANE_RENDER_FRAME_POINTS_H

#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "render/frame_tables.h"

namespace morvane {

// ScreenX and ScreenY of a surface point. Not a Vec2, which starts as
// (0, 0): the frame's 1134 points are all written before they are read, and
// clearing them first would cost every frame a few per cent.
struct ScreenPoint {
    double x;
    double y;
};

struct FramePoints {
    // Meridian m (u after m additions of 0.2 to 0.0), row j: entry 11 * m + j.
    ScreenPoint lattice[kMeridians * kRowsPerMeridian];
    // Sample i at u = i / 256 and v = t + displacement of Waveform[0][i].
    ScreenPoint left[kCurveSamples];
    // Sample i at u = i / 256 and v = displacement of Waveform[1][i] - t.
    ScreenPoint right[kCurveSamples];
};

// The time phase of the curves: TimeStamp * 0.0006666666666666666.
double TimePhase(const FrameData& frame);

// Projects every point of the frame for the ball as it stands (after the
// frame's turn). Reads the ball, the camera and the frame's waveforms and
// time stamp; changes nothing but `points`.
void ProjectFramePoints(const Ellipsoid& ball, const PerspectiveCamera& camera,
                        const FrameData& frame, FramePoints& points);

}  // namespace morvane

#endif  // MORVANE_RENDER_FRAME_POINTS_H
