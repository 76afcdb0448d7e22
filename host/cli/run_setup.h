// Setting up a run from its options: the module, the settings file, the
// audio. Each step turns the failures of its library into a HostError with
// the exit status of its kind.
#ifndef MORVANE_HOST_CLI_RUN_SETUP_H
#define MORVANE_HOST_CLI_RUN_SETUP_H

#include <filesystem>

#include "host/audio/audio_clip.h"
#include "host/cli/run_options.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/loader/module_loader.h"

namespace morvane::host {

// Morvane.svp in the folder of the running program (/proc/self/exe).
std::filesystem::path DefaultModulePath();

// The module the options name, or the default one.
std::filesystem::path ModulePathOf(const RunOptions& options);

// Loads, checks and sets up the module (Initialize, OpenSettings). Throws
// HostError: Input for a missing settings file, Module for the module.
LoadedModule OpenModule(const RunOptions& options);

// Loads and checks a module without calling any entry point.
ModuleLibrary OpenModuleLibrary(const std::filesystem::path& file);

// Decodes an audio file; HostError(Input) when it cannot.
AudioClip LoadAudio(const std::filesystem::path& file);

// The frames of the module over the clip at the options' rate and analysis,
// drawn into canvas. Keeps references to the first three.
FrameSequence FramesOf(LoadedModule& module, const AudioClip& clip, FrameCanvas& canvas,
                       const RunOptions& options);

// "morvane: FILE: cause" prints FILE as given, so a name with spaces or a
// leading dash reads plainly in the message.
std::string Subject(const std::filesystem::path& file);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_RUN_SETUP_H
