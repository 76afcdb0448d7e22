/*
 * Turns the option texts of a run into the typed values that the drawing, the module process and
 * the encoder take. Each function reads the options afresh and keeps no state. A bad size, colour
 * or pixel scale is the user's error and throws HostError with Usage, while a bad rate throws
 * logic_error, since rates must have passed the option check earlier. For video, RunWithQuality
 * has to come before VideoSettingsOf, which takes the frame rate from the run it is handed.
 */
#include "host/run/run_options.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/process/host_error.h"
#include "host/run/option_text.h"

namespace morvane::host {
namespace {

// A rate the option check has passed.
FrameRate CheckedRate(const std::string& text) {
    const std::optional<FrameRate> rate = ParseFrameRate(text);
    if (!rate) {
        throw std::logic_error("an unchecked rate: " + text);
    }
    return *rate;
}

}  // namespace

std::string FrameSizeText(FrameSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

FrameSize FrameSizeOf(const RunOptions& options) {
    const std::optional<FrameSize> size = ParseFrameSize(options.size);
    if (!size) {
        throw HostError(ExitStatus::Usage, "--size",
                        "'" + options.size + "' is not WIDTHxHEIGHT with even sides from " +
                            std::to_string(kMinFrameSide) + " to " +
                            std::to_string(kMaxCanvasSide));
    }
    return *size;
}

std::uint32_t BackgroundOf(const RunOptions& options) {
    if (options.background.empty()) {
        // With no colour named, transparent output starts from alpha 0, as an opaque default would
        // cover whatever lies behind the video. A colour that is named is used with its own alpha,
        // even for transparent output.
        return options.transparent ? 0x00000000u : kDefaultBackground;
    }
    const std::optional<std::uint32_t> colour = ParseColour(options.background);
    if (!colour) {
        throw HostError(ExitStatus::Usage, "--background",
                        "'" + options.background + "' is not a colour (0xAARRGGBB or #RRGGBB)");
    }
    return *colour;
}

AnalysisOptions AnalysisOf(const RunOptions& options) {
    AnalysisOptions analysis;
    // Any text other than "offset" here, or "db" below, selects the other mapping without an
    // error, so misspellings have to be refused before this point.
    analysis.waveform =
        options.waveform == "offset" ? WaveformBytes::Offset : WaveformBytes::TwosComplement;
    analysis.spectrum =
        options.spectrum == "db" ? SpectrumMapping::Decibels : SpectrumMapping::Linear;
    analysis.gain = options.gain;
    return analysis;
}

FrameRate FramesPerSecondOf(const RunOptions& options) {
    return CheckedRate(options.framesPerSecond);
}

FrameRate CallRateOf(const RunOptions& options) {
    return CheckedRate(options.callRate);
}

FrameTiming TimingOf(const RunOptions& options) {
    // Make can refuse a pair of rates that are each valid, so the result is tested even though
    // both have been parsed.
    const std::optional<FrameTiming> timing =
        FrameTiming::Make(FramesPerSecondOf(options), CallRateOf(options), kAnalysisRate);
    if (!timing) {
        throw std::logic_error("unchecked rates: " + options.framesPerSecond + ", " +
                               options.callRate);
    }
    return *timing;
}

FrameCanvas CanvasOf(const RunOptions& options, bool outputsReadAlpha) {
    const FrameSize size = FrameSizeOf(options);
    // Transparency wins over outputsReadAlpha: a transparent run keeps its alpha whatever the
    // caller passes. Otherwise alpha is forced opaque when an output reads it.
    AlphaMode alpha = outputsReadAlpha ? AlphaMode::ForceOpaque : AlphaMode::Unread;
    if (options.transparent) {
        alpha = AlphaMode::Keep;
    }
    return FrameCanvas(size.width, size.height, BackgroundOf(options), alpha);
}

ModuleProcessOptions ModuleProcessOptionsOf(const RunOptions& options) {
    // The time limit is in seconds: 2.5 becomes 2500 ms, and 0.0004 would round to 0 but is raised
    // to 1. The shift by 20 turns the memory limit from mebibytes into bytes.
    ModuleProcessOptions process;
    // Whole milliseconds, at least one: the limit is never zero.
    process.callLimit = std::chrono::milliseconds(
        std::max<long long>(1, std::llround(options.moduleTimeLimit * 1000.0)));
    process.memoryLimit = options.moduleMemoryLimit << 20;
    return process;
}

RunOptions RunWithQuality(const RunOptions& run, const VideoOptions& video) {
    RunOptions chosen = run;
    const QualityPoint* quality = FindQuality(video.quality);
    // An unknown or empty quality name falls back to the default one, whose frame rate then
    // applies as well.
    if (quality == nullptr) {
        quality = &DefaultQuality();
    }
    // A rate the user gave wins over the quality's, and 0 means the quality sets none. Marking the
    // rate as given makes a second pass leave it alone.
    if (quality->framesPerSecond != 0 && !run.framesPerSecondGiven) {
        chosen.framesPerSecond = std::to_string(quality->framesPerSecond);
        chosen.framesPerSecondGiven = true;
    }
    return chosen;
}

VideoSettings VideoSettingsOf(const RunOptions& run, const VideoOptions& video) {
    VideoSettings settings;
    const FrameSize drawn = FrameSizeOf(run);
    settings.pixelScale = video.pixelScale;
    // FrameSizeOf limits only the drawing, so the scaled size needs a check of its own. 1920x1080
    // at scale 2 becomes 3840x2160, and the sides stay even because the drawn ones are.
    settings.size = {drawn.width * video.pixelScale, drawn.height * video.pixelScale};
    if (settings.size.width > kMaxCanvasSide || settings.size.height > kMaxCanvasSide) {
        throw HostError(ExitStatus::Usage, "--pixel-scale",
                        std::to_string(video.pixelScale) + " makes the " + run.size +
                            " drawing a " + FrameSizeText(settings.size) + " video, more than " +
                            std::to_string(kMaxCanvasSide) + " on a side");
    }
    settings.framesPerSecond = FramesPerSecondOf(run);
    // Stays null when no quality matches; unlike in RunWithQuality, the default is not filled in
    // here, so whoever reads the settings must allow for null.
    settings.quality = FindQuality(video.quality);
    settings.crf = video.crf;
    settings.preset = video.preset;
    settings.transparent = run.transparent;
    settings.chroma = FindChroma(video.chroma);
    settings.pipeFormat = FindPipeFormat(video.pipeFormat);
    return settings;
}

}  // namespace morvane::host
