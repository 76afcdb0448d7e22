// Setting up a run from its options: the module, the settings file, the
// audio. Each step turns the failures of its library into a HostError with
// the exit status of its kind.
#ifndef MORVANE_HOST_RUN_RUN_SETUP_H
#define MORVANE_HOST_RUN_RUN_SETUP_H

#include <filesystem>
#include <vector>

#include "analysis/audio_clip.h"
#include "host/audio/audio_stream.h"
#include "host/audio/streamed_audio.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/isolation/module_process.h"
#include "host/output/output_target.h"
#include "host/process/host_error.h"
#include "host/run/run_options.h"
#include "host/settings/settings_diagnosis.h"

namespace morvane::host {

// "morvane: FILE: cause" prints FILE as given, so a name with spaces or a
// leading dash reads plainly in the message.
std::string Subject(const std::filesystem::path& file);

// The module the options name, or else the one found as
// host/run/module_location.h describes.
std::filesystem::path ModulePathOf(const RunOptions& options);

// Checks the settings file the module is to read and prints its warnings
// on standard error, one line each, unless `tell` is false. Throws
// HostError(Input) when the module could not read the file at all
// (missing, a folder, a FIFO, unreadable).
SettingsDiagnosis CheckSettings(const std::filesystem::path& file, bool tell = true);

// Starts the module's process, loads and checks the module there and sets
// it up (Initialize, OpenSettings), after CheckSettings when the options
// name a settings file (telling its warnings unless settingsChecked).
// Throws HostError: Input for the settings file, Module for the module;
// ModuleFault.
ModuleProcess OpenModule(const RunOptions& options);

// Starts the module's process and loads and checks the module the options
// name (or the default one) without calling any entry point. Throws
// HostError(Module), ModuleFault.
ModuleProcess StartModule(const RunOptions& options);

// The end of a run that went well: SaveSettings, then the module is
// unloaded and its process ends. Before any output is committed, so that a
// module failing here leaves none. Throws ModuleFault.
void FinishModule(ModuleProcess& module);

// What a run's outputs may replace: overwrite unless -n was given, and never
// replace the module, the settings file or any of `inputs`.
OutputPolicy OutputPolicyOf(const RunOptions& run, const OutputOptions& output,
                            std::vector<OutputInput> inputs);

// Opens an audio file as a stream, holding its first samples;
// HostError(Input) when it cannot.
AudioStream OpenAudio(const std::filesystem::path& file);

// Decodes a whole audio file, for the player, and says so when it ended
// early (ReportEarlyEnd); HostError(Input) when it cannot.
AudioClip LoadAudio(const std::filesystem::path& file);

// When the decoder skipped damaged stretches, says where and how much in
// one line on standard error ("morvane: FILE: damaged audio skipped at
// 14.838 s (0.093 s), kept as silence"); when the file's audio ended
// before the end the file states, or at a decoding error, says so in one
// line, "morvane: FILE: decoding stopped at 8.882 s of the 10.000 s the
// file states; using the audio up to there". The run goes on with what
// decoded.
void ReportEarlyEnd(const std::filesystem::path& file, const AudioStream& stream);

// Runs work, turning an AudioError that the file's stream raises on the way
// (the duration limit met while decoding, a decoder that was killed) into
// HostError(Input) naming the file.
template <typename Work>
void WithAudioFrom(const std::filesystem::path& file, Work&& work) {
    try {
        work();
    } catch (const AudioError& error) {
        throw HostError(ExitStatus::Input, Subject(file), error.what());
    }
}

// The frames of the module over the audio at the options' rates and
// analysis, drawn into canvas. Keeps references to the first three.
FrameSequence FramesOf(ModuleProcess& module, StreamedAudio& audio, FrameCanvas& canvas,
                       const RunOptions& options);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_RUN_SETUP_H
