// The player's live settings: when the settings file changes on disk, what
// to tell the user and whether the module should read the file again.
//
// A change (SettingsWatch) is checked as the file was at start-up
// (host/settings): its warnings are printed, one line each, and the module
// reads the file afresh. A path that the module could not read at all (it
// became a folder, a FIFO or a device, or lost its read permission) is not
// handed over, since the module would read it as all defaults: the module
// keeps the settings it has and the user is told once, until the path
// changes again. A missing file is passed over in silence, as before
// (editors delete and rename while saving); its return is a change.
#ifndef MORVANE_HOST_PLAYER_SETTINGS_RELOAD_H
#define MORVANE_HOST_PLAYER_SETTINGS_RELOAD_H

#include <filesystem>
#include <string>
#include <vector>

#include "host/player/settings_watch.h"

namespace morvane::host {

class SettingsReload {
  public:
    // Takes the file's present state as the one already read.
    explicit SettingsReload(std::filesystem::path file) : watch_(std::move(file)) {}

    const std::filesystem::path& file() const { return watch_.file(); }

    struct Outcome {
        bool reopen = false;             // the module should read the file again
        std::vector<std::string> lines;  // to print on standard error
    };
    // Once a frame.
    Outcome Poll();

  private:
    SettingsWatch watch_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_SETTINGS_RELOAD_H
