// The module's scene and frame data for driving the renderer directly, as
// the module's tests, the renderer's tests and the benchmarks do.
#ifndef MORVANE_TESTS_SUPPORT_REFERENCE_SCENE_H
#define MORVANE_TESTS_SUPPORT_REFERENCE_SCENE_H

#include <cstdint>

#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"

namespace morvane::testing {

// The module's two scene objects as they are when it is loaded: the eye at
// (0, 1, 0), inside the unshaped ball of semi-axes 30.
struct ReferenceScene {
    Ellipsoid ball;
    PerspectiveCamera camera{0.0, 1.0, 0.0};

    // What OpenSettings does to the scene: eye at (0, 130, 0), semi-axes
    // 45, 22, 20; the ball keeps its turn.
    void Open();
};

// The scene as OpenSettings leaves it after loading.
ReferenceScene OpenedScene();

// Frame data filled from a seed with a fixed pseudo-random sequence.
FrameData MakeFrame(std::uint32_t seed);
// Frame data with every byte 0.
FrameData SilentFrame();

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_REFERENCE_SCENE_H
