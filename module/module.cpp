// The module's face towards the host: the one export, the descriptor, the
// four entry points and the objects that live from load to unload.
//
// Load: SceneBall and then SceneCamera are constructed, in this order
// (definition order within this file), before the host can call anything.
// Both are trivially destructible, so unloading runs no code and writes
// nothing. ModuleSettings and Descriptor are constant-initialised stored
// data: no code runs to set them up.
//
// No entry point validates anything, allocates, starts a thread, logs or
// writes a file; each works in every state, whether or not Initialize or
// OpenSettings has been called. The host must not overlap calls.
#include <cstdint>

#include "abi/abi_macros.h"
#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "module/settings.h"
#include "render/frame_renderer.h"

namespace morvane {
namespace {

// The ball: semi-axes 30, 30, 30 and no rotation until OpenSettings shapes
// it; every Render turns it further, and nothing turns it back.
Ellipsoid SceneBall;
// Looks at the origin from (0, 1, 0), inside the unshaped ball, until
// OpenSettings moves the eye to (0, 130, 0).
PerspectiveCamera SceneCamera(0.0, 1.0, 0.0);

constinit Settings ModuleSettings = kDefaultSettings;

}  // namespace
}  // namespace morvane

extern "C" {

static void MORVANE_CALL Initialize(void) {}

// Draws one frame (render/frame_renderer.h); always 1.
static std::int32_t MORVANE_CALL Render(std::uint32_t* Pixels, std::int32_t Width,
                                        std::int32_t Height, std::int32_t Pitch,
                                        const FrameData* frameData) {
    morvane::RenderFrame(morvane::SceneBall, morvane::SceneCamera, morvane::ModuleSettings, Pixels,
                         Width, Height, Pitch, *frameData);
    return 1;
}

// The module never stores its settings; always 1.
static std::int32_t MORVANE_CALL SaveSettings(void) {
    return 1;
}

// Reads the settings and sets up the scene (module/settings.h); always 1.
static std::int32_t MORVANE_CALL OpenSettings(const char* iniPath) {
    morvane::OpenSettingsFrom(iniPath, morvane::ModuleSettings, morvane::SceneCamera,
                              morvane::SceneBall);
    return 1;
}

static constinit ModuleInfo Descriptor = {
    0, "morvane...", 7, Initialize, Render, SaveSettings, OpenSettings,
};

// The module's only export: the same descriptor on every call.
MORVANE_EXPORT ModuleInfo* MORVANE_CALL QueryModule(void) {
    return &Descriptor;
}

}  // extern "C"
