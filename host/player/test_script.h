// The player's test script (--test-events FILE): what to do before which
// frame, so that a test drives a run without waiting on the wall clock.
//
// One action per line, "FRAME ACTION [ARGUMENT]"; blank lines and lines
// starting with '#' are skipped:
//
//     12 key space            # key press and release, by SDL key name
//     20 quit                 # the window's close button
//     30 settings new.ini     # copy new.ini over the --settings file, in place
//     35 replace-settings folder  # put a folder (or a fifo) where that file was
//     40 signal INT           # send the process SIGINT (or TERM), as Ctrl-C
//
// Key presses go through SDL's event queue (SDL_PushEvent) and are handled
// exactly as typed ones. Actions for frame n run before frame n's events are
// read, in the order of the script.
#ifndef MORVANE_HOST_PLAYER_TEST_SCRIPT_H
#define MORVANE_HOST_PLAYER_TEST_SCRIPT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::host {

struct TestAction {
    enum class Kind { Key, Quit, Settings, ReplaceSettings, Signal };
    std::int64_t frame = 0;
    Kind kind = Kind::Key;
    std::int32_t key = 0;        // SDL_Keycode, for Key
    std::filesystem::path file;  // for Settings
    bool fifo = false;           // for ReplaceSettings: a FIFO, else a folder
    int signalNumber = 0;        // SIGINT or SIGTERM, for Signal
};

// Needs SDL's video subsystem (key names). Throws HostError(Usage) naming
// the file and line for a line it cannot read.
std::vector<TestAction> ReadTestScript(const std::filesystem::path& file);

// Runs the actions for this frame: pushes key events for the window, copies
// settings files over settingsFile (first removing a folder or FIFO that a
// replace-settings put there). Throws HostError(Input) when a copy fails.
void RunTestActions(const std::vector<TestAction>& script, std::int64_t frame,
                    std::uint32_t windowId, const std::filesystem::path& settingsFile);

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_TEST_SCRIPT_H
