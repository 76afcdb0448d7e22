// Setting up a run from its options: the module, the settings file, the
// audio. Each step turns the failures of its library into a HostError with
// the exit status of its kind.
#ifndef MORVANE_HOST_CLI_RUN_SETUP_H
#define MORVANE_HOST_CLI_RUN_SETUP_H

#include <filesystem>
#include <vector>

#include "host/audio/audio_clip.h"
#include "host/cli/run_options.h"
#include "host/loader/module_loader.h"
#include "host/output/output_target.h"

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

// What a run's outputs may replace: overwrite unless -n was given, and never
// replace the module, the settings file or any of `inputs`.
OutputPolicy OutputPolicyOf(const RunOptions& run, const OutputOptions& output,
                            std::vector<OutputInput> inputs);

// Decodes an audio file; HostError(Input) when it cannot.
AudioClip LoadAudio(const std::filesystem::path& file);

// "morvane: FILE: cause" prints FILE as given, so a name with spaces or a
// leading dash reads plainly in the message.
std::string Subject(const std::filesystem::path& file);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_RUN_SETUP_H
