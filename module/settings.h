// The work of OpenSettings: the five settings read from the host's INI file,
// and the scene set up after them.
//
// Section [Morvane] of the host's INI file (abi/module_settings.h):
//
//   key           default                  field set
//   BallColour    0x80505050 (2152747088)  BallColour, as read
//   LeftColour    0x8000C0FF (2147533055)  LeftColour, as read
//   RightColour   0x80FFC000 (2164244480)  RightColour, as read
//   DrawRatio     450                      DrawScale = DrawScaleOf(DrawRatio)
//   StrechBall    1                        StrechBall, as read (not 0: on)
//
// Every value is an unsigned 32-bit integer. A missing file, section or key
// gives that key's default. On Windows the values come from
// GetPrivateProfileIntA; elsewhere from the module's own reader
// (ini/ini_reader.h), which reads the same text the same way
// (module/settings_file.h).
#ifndef MORVANE_MODULE_SETTINGS_H
#define MORVANE_MODULE_SETTINGS_H

#include "abi/module_settings.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "render/frame_settings.h"

namespace morvane {

// Reads the five keys afresh from the INI file at `iniPath` (a missing key
// takes its default, whatever an earlier reading gave).
Settings ReadSettings(const char* iniPath);

// The whole of OpenSettings: reads the settings, then places the camera
// with its eye at (0, 130, 0) looking at the origin and gives the ball the
// semi-axes 45, 22 and 20. The ball's rotation is left as it is.
void OpenSettingsFrom(const char* iniPath, Settings& settings, PerspectiveCamera& camera,
                      Ellipsoid& ball);

}  // namespace morvane

#endif  // MORVANE_MODULE_SETTINGS_H
