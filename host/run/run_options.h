// The options that several commands share, as the command line gives them
// (host/cli/command_options.h reads them), and the values they stand for.
#ifndef MORVANE_HOST_RUN_RUN_OPTIONS_H
#define MORVANE_HOST_RUN_RUN_OPTIONS_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "analysis/frame_analysis.h"
#include "analysis/frame_timing.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"
#include "host/output/video_encoder.h"

namespace morvane::host {

// "1280x720": how --size writes a frame size.
std::string FrameSizeText(FrameSize size);

// Options of every command that runs the module.
struct RunOptions {
    std::filesystem::path module;                   // empty: Morvane.svp beside the program
    std::optional<std::filesystem::path> settings;  // INI file handed to OpenSettings
    std::string size = FrameSizeText(FrameSize{});
    std::string framesPerSecond = "60";  // a rate as ParseFrameRate reads it
    bool framesPerSecondGiven = false;   // --fps was on the command line
    std::string callRate = FrameRateText(kDefaultCallRate);
    std::string background;  // empty: opaque black, or transparent black with --transparent
    bool transparent = false;
    bool quiet = false;
    std::string waveform = "signed";
    std::string spectrum = "linear";
    double gain = 1.0;
    // Seconds one module call may take.
    double moduleTimeLimit = std::chrono::duration<double>(kDefaultCallLimit).count();
    // MiB of address space the module's process may have.
    std::uint64_t moduleMemoryLimit = kDefaultModuleMemoryLimit >> 20;
    // Set by a parent morvane for its children: it has checked the
    // settings file and told its warnings, which a child does not repeat.
    bool settingsChecked = false;

    bool operator==(const RunOptions&) const = default;
};

// Options of every command that writes files.
struct OutputOptions {
    bool noOverwrite = false;  // -n: refuse an output that exists
};

// Options of the commands that write video.
struct VideoOptions {
    std::string quality;  // empty: DefaultQuality()
    std::optional<int> crf;
    std::string preset;      // empty: the quality's
    std::string chroma;      // empty: the codec's default
    std::string pipeFormat;  // empty: the default for the codec and chroma
    int pixelScale = 1;      // each drawn pixel as pixelScale x pixelScale in the video

    bool operator==(const VideoOptions&) const = default;
};

// The arguments of a command that runs the module over an audio file and
// writes what it draws.
struct AudioRun {
    std::filesystem::path audio;
    std::filesystem::path output;
    RunOptions run;
    OutputOptions outputOptions;
};

// The values the options stand for; throw HostError(Usage) on bad text.
FrameSize FrameSizeOf(const RunOptions& options);
std::uint32_t BackgroundOf(const RunOptions& options);
AnalysisOptions AnalysisOf(const RunOptions& options);
FrameRate FramesPerSecondOf(const RunOptions& options);
FrameRate CallRateOf(const RunOptions& options);
// When the run's frames and calls stand, at the analysis rate.
FrameTiming TimingOf(const RunOptions& options);
// The canvas of a run: its size, background and alpha mode. outputsReadAlpha
// false: the outputs of an opaque run drop alpha (AlphaMode::Unread).
FrameCanvas CanvasOf(const RunOptions& options, bool outputsReadAlpha = true);
VideoSettings VideoSettingsOf(const RunOptions& run, const VideoOptions& video);
// The run as its --quality makes it: the quality's frame rate where --fps
// does not say.
RunOptions RunWithQuality(const RunOptions& run, const VideoOptions& video);
// How the module's process is run: the call limit and the memory limit.
ModuleProcessOptions ModuleProcessOptionsOf(const RunOptions& options);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_RUN_OPTIONS_H
