/*
 * Prepares the ball and camera and builds repeatable frame data. MakeFrame depends on its seed
 * alone, so equal seeds give identical frames in any run.
 */
#include "tests/support/reference_scene.h"

#include "geometry/vec.h"

namespace morvane::testing {

void ReferenceScene::Open() {
    camera.LookAt(Vec3(0.0, 0.0, 0.0), Vec3(0.0, 130.0, 0.0));
    ball.SetSemiAxes(45.0, 22.0, 20.0);
}

ReferenceScene OpenedScene() {
    ReferenceScene scene;
    scene.Open();
    return scene;
}

FrameData MakeFrame(std::uint32_t seed) {
    FrameData frame{};
    std::uint32_t state = seed * 2654435761u + 12345u;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat with short periods.
        // Both arrays draw from this one stream, so swapping the loops below changes every seed's
        // frame.
        return static_cast<std::uint8_t>(state >> 24);
    };
    frame.TimeStamp = seed * 7919u;
    for (auto& channel : frame.Waveform) {
        for (auto& sample : channel) {
            sample = next();
        }
    }
    for (auto& channel : frame.Spectrum) {
        for (auto& bin : channel) {
            bin = next();
        }
    }
    return frame;
}

FrameData SilentFrame() {
    return FrameData{};
}

}  // namespace morvane::testing
