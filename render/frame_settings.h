// The module's five settings: the record a frame is drawn with, and their
// defaults.
//
// OpenSettings (module/settings.h) fills the record from the host's INI
// file and the frame renderer reads it. A Settings made without values holds
// the defaults: those of the INI keys (abi/module_settings.h), with DrawRatio
// turned into DrawScale the way OpenSettings turns it.
#ifndef MORVANE_RENDER_FRAME_SETTINGS_H
#define MORVANE_RENDER_FRAME_SETTINGS_H

#include <cstdint>

#include "abi/module_settings.h"

namespace morvane {

// The DrawRatio read from the INI file as a drawing scale: the unsigned value
// becomes a double exactly, so the top bit never makes it negative, and is
// multiplied by 0.00001. 100000 gives 1.0, 4294967295 gives 42949.67295.
constexpr double DrawScaleOf(std::uint32_t drawRatio) {
    return static_cast<double>(drawRatio) * MORVANE_DRAW_SCALE_PER_RATIO_UNIT;
}

struct Settings {
    std::uint32_t LeftColour = MORVANE_DEFAULT_LEFT_COLOUR;    // curve of waveform channel 0
    std::uint32_t RightColour = MORVANE_DEFAULT_RIGHT_COLOUR;  // curve of waveform channel 1
    std::uint32_t BallColour = MORVANE_DEFAULT_BALL_COLOUR;    // the lattice lines
    // Not 0: swell the drawing with the band energy. Named after its INI key,
    // whose spelling settings files depend on.
    std::uint32_t StrechBall = MORVANE_DEFAULT_STRECH_BALL;
    // Drawing factor per pixel of buffer height.
    double DrawScale = DrawScaleOf(MORVANE_DEFAULT_DRAW_RATIO);
};

// What OpenSettings stores when every key is missing, and what the module
// holds from load until the first OpenSettings.
inline constexpr Settings kDefaultSettings{};

}  // namespace morvane

#endif  // MORVANE_RENDER_FRAME_SETTINGS_H
