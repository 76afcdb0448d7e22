/*
 * Turns an INI path into the module's settings, then sets camera and ball to fixed values that do
 * not depend on what was read.
 */
#include "module/settings.h"

#include "module/settings_file.h"

namespace morvane {

Settings ReadSettings(const char* iniPath) {
    const SettingsFile file(iniPath);
    Settings settings;
    settings.BallColour = file.Read(MORVANE_KEY_BALL_COLOUR, MORVANE_DEFAULT_BALL_COLOUR);
    settings.LeftColour = file.Read(MORVANE_KEY_LEFT_COLOUR, MORVANE_DEFAULT_LEFT_COLOUR);
    settings.RightColour = file.Read(MORVANE_KEY_RIGHT_COLOUR, MORVANE_DEFAULT_RIGHT_COLOUR);
    // The default is a ratio too, so a missing key passes 450 through DrawScaleOf just as a
    // written 450 does.
    settings.DrawScale = DrawScaleOf(file.Read(MORVANE_KEY_DRAW_RATIO, MORVANE_DEFAULT_DRAW_RATIO));
    settings.StrechBall = file.Read(MORVANE_KEY_STRECH_BALL, MORVANE_DEFAULT_STRECH_BALL);
    return settings;
}

void OpenSettingsFrom(const char* iniPath, Settings& settings, PerspectiveCamera& camera,
                      Ellipsoid& ball) {
    settings = ReadSettings(iniPath);
    // The target comes first, the eye second.
    camera.LookAt(Vec3(0.0, 0.0, 0.0), Vec3(0.0, 130.0, 0.0));
    ball.SetSemiAxes(45.0, 22.0, 20.0);
}

}  // namespace morvane
