/*
 * Declares the options shared by several commands and turns their parsed text into the values a
 * run needs. The Add functions bind each option to a field of a caller's struct, which must still
 * exist when the command line is parsed. Afterwards the Of functions read those fields:
 * FrameSizeOf and BackgroundOf parse text and throw a usage HostError if it is malformed, and
 * CanvasOf and VideoSettingsOf build on them. A bad size or colour is thus found when a run is set
 * up, not during parsing.
 */
#include "host/cli/run_options.h"

#include <charconv>
#include <regex>

#include "host/cli/host_error.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"

namespace morvane::host {
namespace {

// The lower limit for either side of a frame; kMaxCanvasSide is the upper one. FrameSizeOf quotes
// both in its message.
constexpr std::int32_t kMinSide = 16;

// Succeeds only if every character is a hex digit. from_chars takes no "0x" prefix in base 16, so
// the caller has to strip it first.
bool ParseHex(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void AddRunOptions(CLI::App& command, RunOptions& options) {
    command.add_option("--module", options.module,
                       "Module to load (default: Morvane.svp beside the morvane program)");
    command.add_option("--settings", options.settings,
                       "INI file handed to the module's OpenSettings (default: none, so the "
                       "module's defaults apply)");
    // Kept as text with no check attached; FrameSizeOf parses it later. The default shown in the
    // help is whatever the struct holds at this point.
    command.add_option("--size", options.size, "Frame size WIDTHxHEIGHT, both even")
        ->capture_default_str();
    command.add_option("--fps", options.framesPerSecond, "Frames per second")
        ->check(CLI::Range(1, kMaxFramesPerSecond))
        ->capture_default_str();
    command.add_option("--background", options.background,
                       "Background colour, 0xAARRGGBB or #RRGGBB (default: black; transparent "
                       "black with --transparent)");
    command.add_flag("--transparent", options.transparent,
                     "Keep the alpha channel: transparent background, alpha as drawn");
    command.add_flag("-q,--quiet", options.quiet, "No progress line");
    command
        .add_option("--waveform-bytes", options.waveform,
                    "Waveform bytes: signed (silence is 0) or offset (silence is 128)")
        ->check(CLI::IsMember({"signed", "offset"}))
        ->capture_default_str();
    // The names accepted here must match the ones AnalysisOf compares with, as it treats anything
    // but "db" as linear.
    command
        .add_option("--spectrum", options.spectrum,
                    "Spectrum bytes: linear (magnitude times gain) or db (-100..-30 dB, "
                    "smoothing 0.8)")
        ->check(CLI::IsMember({"linear", "db"}))
        ->capture_default_str();
    // Zero is refused as well as negative numbers, since it would wipe out every magnitude.
    command.add_option("--gain", options.gain, "Factor on the spectrum magnitudes")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
}

void AddAudioRun(CLI::App& command, AudioRun& arguments, const std::string& outputHelp) {
    command
        .add_option("AUDIO", arguments.audio, "Audio file (WAV, FLAC, Ogg, Opus, MP3, M4A, ...)")
        ->required();
    command.add_option("-o,--output", arguments.output, outputHelp)->required();
    AddRunOptions(command, arguments.run);
}

void AddVideoOptions(CLI::App& command, VideoOptions& options) {
    command
        .add_option("--crf", options.crf,
                    "Quality, lower is better (" + DescribeDefaultQuality() + ")")
        ->check(CLI::Range(0, 63));
    command.add_option("--preset", options.preset, "libx264 preset")
        ->check(CLI::IsMember({"ultrafast", "superfast", "veryfast", "faster", "fast", "medium",
                               "slow", "slower", "veryslow"}))
        ->capture_default_str();
    command
        .add_option("--pipe-format", options.pipeFormat,
                    "Frames to ffmpeg as " + DescribePipeFormats())
        ->check(CLI::IsMember(PipeFormatNames()));
}

std::string FrameSizeText(FrameSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The pattern must match the whole text, and its limit of five digits a side keeps std::stoi from
// overflowing. "1920x1080" passes; "1921x1080" fails as odd, "8x8" as too small, and "1920X1080"
// for its capital X.
std::optional<FrameSize> ParseFrameSize(const std::string& text) {
    static const std::regex pattern("([0-9]{1,5})x([0-9]{1,5})");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) {
        return std::nullopt;
    }
    FrameSize size{std::stoi(match[1].str()), std::stoi(match[2].str())};
    const auto fits = [](std::int32_t side) {
        return side >= kMinSide && side <= kMaxCanvasSide && side % 2 == 0;
    };
    if (!fits(size.width) || !fits(size.height)) {
        return std::nullopt;
    }
    return size;
}

// Takes six or eight hex digits after an optional "#", "0x" or "0X". Six digits carry no alpha and
// are made opaque, so "#102030" gives 0xFF102030; eight are used as they stand, so "0x80102030"
// keeps its alpha of 0x80.
std::optional<std::uint32_t> ParseColour(const std::string& text) {
    std::string_view digits = text;
    if (digits.starts_with("#")) {
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    std::uint32_t value = 0;
    // The length is tested before parsing, and eight hex digits at most always fit in 32 bits.
    if ((digits.size() != 6 && digits.size() != 8) || !ParseHex(digits, value)) {
        return std::nullopt;
    }
    return digits.size() == 6 ? (value | 0xFF000000u) : value;
}

FrameSize FrameSizeOf(const RunOptions& options) {
    const std::optional<FrameSize> size = ParseFrameSize(options.size);
    if (!size) {
        throw HostError(ExitStatus::Usage, "--size",
                        "'" + options.size + "' is not WIDTHxHEIGHT with even sides from " +
                            std::to_string(kMinSide) + " to " + std::to_string(kMaxCanvasSide));
    }
    return *size;
}

// An empty text means that no colour was given, which lets the default depend on --transparent. A
// colour that was given wins either way: "#102030" stays opaque even with --transparent.
std::uint32_t BackgroundOf(const RunOptions& options) {
    if (options.background.empty()) {
        return options.transparent ? 0x00000000u : 0xFF000000u;
    }
    const std::optional<std::uint32_t> colour = ParseColour(options.background);
    if (!colour) {
        throw HostError(ExitStatus::Usage, "--background",
                        "'" + options.background + "' is not a colour (0xAARRGGBB or #RRGGBB)");
    }
    return *colour;
}

// Maps the option names to enum values. Unknown names fall to the defaults, signed and linear,
// without an error, so it relies on the checks made at parsing.
AnalysisOptions AnalysisOf(const RunOptions& options) {
    AnalysisOptions analysis;
    analysis.waveform =
        options.waveform == "offset" ? WaveformBytes::Offset : WaveformBytes::TwosComplement;
    analysis.spectrum =
        options.spectrum == "db" ? SpectrumMapping::Decibels : SpectrumMapping::Linear;
    analysis.gain = options.gain;
    return analysis;
}

// Without --transparent the canvas forces opaque alpha, even if the background colour was given
// with a lower one.
FrameCanvas CanvasOf(const RunOptions& options) {
    const FrameSize size = FrameSizeOf(options);
    return FrameCanvas(size.width, size.height, BackgroundOf(options),
                       options.transparent ? AlphaMode::Keep : AlphaMode::ForceOpaque);
}

// Fields not assigned here keep the defaults of VideoSettings. Throws like FrameSizeOf on a bad
// size.
VideoSettings VideoSettingsOf(const RunOptions& run, const VideoOptions& video) {
    VideoSettings settings;
    settings.size = FrameSizeOf(run);
    settings.framesPerSecond = run.framesPerSecond;
    settings.crf = video.crf;
    settings.preset = video.preset;
    settings.transparent = run.transparent;
    settings.pipeFormat = FindPipeFormat(video.pipeFormat);
    return settings;
}

}  // namespace morvane::host
