// The player's loop: one frame per pass, for the audio being heard.
//
// Each pass runs the test script's actions for the frame, handles the
// window's events (keys below), reloads the settings when the file changed,
// lets the source feed its device, then makes the module calls that have
// come due and shows the picture of the last. The module is called at the
// run's call rate, whatever the display's (analysis/frame_timing.h): the
// calls due by the source's clock since the last pass are made in order
// (analysis/module_calls.h), each analysing the audio at its own position,
// the last one drawing (the module in its own process) into a canvas
// cleared to the background that the window then shows
// (PlayerWindow::Draw), the others on a buffer of width and height 0. A
// pass with no call due shows the last picture again, so a display faster
// than the call rate shows each picture until the next is due, and one
// slower turns the ball as far a second. The frame follows the window's
// output size. Frames are presented at the display's refresh (vsync), or
// paced to framesPerSecond when that is set. A seek forwards makes the
// calls it skips, on the empty buffer, as a render would; the module cannot
// be turned back, so after a seek backwards the calls go on from there with
// the ball as it was.
//
// Keys: Esc or q quit; space pauses and resumes; left and right seek back
// and forward by kSeekSeconds; f or F11 toggles fullscreen. Closing the
// window quits too.
//
// Paused, the last frame stays on screen: it is shown again (through
// exposes, resizes and fullscreen) without the module or the analyser being
// called, so the ball does not turn, and play resumes exactly where it
// stopped: a paused and resumed run shows the frames of one never paused.
// A seek while paused moves the sound; the picture follows on resuming. The
// run ends when the source has nothing more to show, after testFrames
// frames when that is set, or on a stop signal (Interrupted is thrown; the
// play command turns it into a quiet exit with status 129/130/143). A
// module that fails ends the run with ModuleFault.
#ifndef MORVANE_HOST_PLAYER_PLAYER_H
#define MORVANE_HOST_PLAYER_PLAYER_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/frame_analysis.h"
#include "analysis/frame_rate.h"
#include "analysis/frame_timing.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"
#include "host/player/frame_source.h"
#include "host/player/player_window.h"
#include "host/player/test_script.h"

namespace morvane::host {

inline constexpr int kSeekSeconds = 5;

struct PlayerConfig {
    std::string title;  // the window's title while playing
    std::uint32_t background = kDefaultBackground;
    AnalysisOptions analysis;
    std::optional<FrameRate> framesPerSecond;  // nullopt: present at vsync
    FrameRate callRate = kDefaultCallRate;
    std::optional<std::filesystem::path> settings;  // watched, reloaded on change
    // For tests: stop after this many frames (0: no limit), dump every frame,
    // run a script of actions. With a stepped clock these make a run
    // reproducible frame for frame.
    std::int64_t testFrames = 0;
    std::optional<std::filesystem::path> testDump;
    std::vector<TestAction> testScript;
};

// Returns the number of frames presented.
std::int64_t RunPlayer(ModuleProcess& module, FrameSource& source, PlayerWindow& window,
                       const PlayerConfig& config);

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_PLAYER_H
