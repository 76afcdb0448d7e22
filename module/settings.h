// The module's five settings and the work of OpenSettings.
//
// Section [Morvane] of the host's INI file:
//
//   key           default                  field set
//   BallColour    0x80505050 (2152747088)  BallColour, as read
//   LeftColour    0x8000C0FF (2147533055)  LeftColour, as read
//   RightColour   0x80FFC000 (2164244480)  RightColour, as read
//   DrawRatio     450                      DrawScale = DrawRatio * 0.00001
//   StrechBall    1                        StrechBall, as read (not 0: on)
//
// Every value is an unsigned 32-bit integer; DrawRatio becomes a double
// exactly before it is scaled, so 100000 gives 1.0 and 4294967295 gives
// 42949.67295, never a negative scale. A missing file, section or key gives
// that key's default. On Windows the values come from
// GetPrivateProfileIntA; elsewhere from the module's own reader
// (ini/ini_reader.h), which reads the same text the same way.
#ifndef MORVANE_MODULE_SETTINGS_H
#define MORVANE_MODULE_SETTINGS_H

#include <cstdint>

#include "abi/module_settings.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "render/frame_renderer.h"

namespace morvane {

struct Settings {
    std::uint32_t LeftColour;   // colour of the curve of waveform channel 0
    std::uint32_t RightColour;  // colour of the curve of waveform channel 1
    std::uint32_t BallColour;   // colour of the lattice lines
    std::uint32_t StrechBall;   // not 0: swell the drawing with the band energy
    double DrawScale;           // drawing factor per pixel of buffer height
};

inline constexpr char kSettingsSection[] = MORVANE_SETTINGS_SECTION;
inline constexpr std::uint32_t kDefaultBallColour = MORVANE_DEFAULT_BALL_COLOUR;
inline constexpr std::uint32_t kDefaultLeftColour = MORVANE_DEFAULT_LEFT_COLOUR;
inline constexpr std::uint32_t kDefaultRightColour = MORVANE_DEFAULT_RIGHT_COLOUR;
inline constexpr std::uint32_t kDefaultDrawRatio = MORVANE_DEFAULT_DRAW_RATIO;
inline constexpr std::uint32_t kDefaultStrechBall = MORVANE_DEFAULT_STRECH_BALL;
inline constexpr double kDrawScalePerRatioUnit = MORVANE_DRAW_SCALE_PER_RATIO_UNIT;

// What OpenSettings stores when every key is missing, and what the module
// holds from load until then.
inline constexpr Settings kDefaultSettings{
    kDefaultLeftColour, kDefaultRightColour, kDefaultBallColour, kDefaultStrechBall,
    static_cast<double>(kDefaultDrawRatio) * kDrawScalePerRatioUnit};

// Reads the five keys afresh from the INI file at `iniPath` (a missing key
// takes its default, whatever an earlier reading gave).
Settings ReadSettings(const char* iniPath);

// The whole of OpenSettings: reads the settings, then places the camera
// with its eye at (0, 130, 0) looking at the origin and gives the ball the
// semi-axes 45, 22 and 20. The ball's rotation is left as it is.
void OpenSettingsFrom(const char* iniPath, Settings& settings, PerspectiveCamera& camera,
                      Ellipsoid& ball);

// The values a frame reads, in the renderer's terms.
FrameSettings ToFrameSettings(const Settings& settings);

}  // namespace morvane

#endif  // MORVANE_MODULE_SETTINGS_H
