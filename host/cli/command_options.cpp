/*
 * Declares the shared options on a CLI11 command and binds each to a field of the caller's option
 * structs. Nothing is read here: CLI11 fills the fields later, during parse, so the structs must
 * outlive it. On the way a value passes its validator, which either rewrites the text into a plain
 * form for the conversion or fails with a message. The type names and value sets given here also
 * reach the help and the bash completion, which sorts options by them.
 */
#include "host/cli/command_options.h"

#include <cstdio>
#include <optional>
#include <string>

#include "host/frame/frame_sequence.h"
#include "host/output/video_encoder.h"

namespace morvane::host {
namespace {

// The ranges of the numeric options.
constexpr NumberRange kGainRange{0, kMaxGain, true, false};
constexpr NumberRange kCrfRange{0, 63, false, true};
// 2 gives each 4:2:0 colour sample a drawn pixel of its own; 3 and 4 make
// the pixels coarse on purpose.
constexpr NumberRange kPixelScaleRange{1, 4, false, true};
// The cast to seconds as a double keeps the bound in the option's own unit, whatever unit
// kMaxCallLimit is declared in.
constexpr NumberRange kModuleTimeLimitRange{0, std::chrono::duration<double>(kMaxCallLimit).count(),
                                            true, false};
// MiB: enough for the program itself and a small frame, up to a mebibyte
// of mebibytes.
constexpr NumberRange kModuleMemoryLimitRange{64, 1 << 20, false, true};

}  // namespace

// Attach the result with transform, not check: CLI11 drops a check's changes to the text, and the
// conversion would then see what the user typed instead of the plain number. The lambda copies the
// range because the validator lives on in the option after this call returns.
CLI::Validator NumberIn(const NumberRange& range) {
    return CLI::Validator(
        [range](std::string& text) {
            std::string why;
            const std::optional<double> value = CheckNumber(text, range, &why);
            if (value) {
                // %.17g gives the same double back; a whole number prints
                // without a point, as integer options need.
                char plain[40];
                // 2.0 prints as "2" and 0.1 as "0.10000000000000001". The longest form, with sign,
                // point and exponent, takes 24 characters, so 40 leave room.
                std::snprintf(plain, sizeof(plain), "%.17g", *value);
                text = plain;
            }
            // CLI11 takes an empty string as acceptance and anything else as the error message. A
            // refused value leaves the text as typed.
            return why;
        },
        DescribeRange(range));
}

// Works as NumberIn does and needs transform for the same reason: the accepted rate is put back as
// FrameRateText writes it. The check and the help text share kMaxFramesPerSecond, so the limit
// shown is the limit applied.
CLI::Validator RateIn() {
    return CLI::Validator(
        [](std::string& text) {
            std::string why;
            if (const std::optional<FrameRate> rate =
                    CheckFrameRate(text, kMaxFramesPerSecond, &why)) {
                text = FrameRateText(*rate);
            }
            return why;
        },
        "a rate from 1 to " + std::to_string(kMaxFramesPerSecond));
}

// The module limits come along at the end, so a command that calls this must not call
// AddModuleLimits as well: CLI11 throws when an option name is added twice.
void AddRunOptions(CLI::App& command, RunOptions& options) {
    command.add_option("--module", options.module,
                       "Module to load (default: the file MORVANE_MODULE names, else "
                       "Morvane.svp beside the program or in its installed module folder)");
    command.add_option("--settings", options.settings,
                       "INI file handed to the module's OpenSettings (default: none, so the "
                       "module's defaults apply)");
    // The type name matters beyond the help: KindOf in the bash completion offers file names for a
    // plain TEXT option, as --module and --settings are, and nothing for WxH, RATE or COLOUR.
    command.add_option("--size", options.size, "Frame size WIDTHxHEIGHT, both even")
        ->type_name("WxH")
        ->capture_default_str();
    // The each callback runs only for a value given on the command line, so a typed rate that
    // equals the default can still be told from no rate at all.
    command
        .add_option("--fps", options.framesPerSecond,
                    "Frames per second of the output: 30, 29.97, 30000/1001, ...")
        ->type_name("RATE")
        ->transform(RateIn())
        ->each([&options](const std::string&) { options.framesPerSecondGiven = true; })
        ->capture_default_str();
    command
        .add_option("--rate", options.callRate,
                    "Calls of the module per second, whatever the frame rate: the ball turns "
                    "by an amount per call")
        ->type_name("RATE")
        ->transform(RateIn())
        ->capture_default_str();
    // No default is captured for the help, since it depends on --transparent; the description
    // names both cases.
    command
        .add_option("--background", options.background,
                    "Background colour, 0xAARRGGBB or #RRGGBB (default: black; transparent "
                    "black with --transparent)")
        ->type_name("COLOUR");
    command.add_flag("--transparent", options.transparent,
                     "Keep the alpha channel: transparent background, alpha as drawn");
    command.add_flag("-q,--quiet", options.quiet, "No progress line");
    // IsMember puts its set into the type name as {signed,offset}, and the completion script reads
    // its choices from those braces. A set checked in some other way would not be offered there.
    command
        .add_option("--waveform-bytes", options.waveform,
                    "Waveform bytes: signed (silence is 0) or offset (silence is 128)")
        ->check(CLI::IsMember({"signed", "offset"}))
        ->capture_default_str();
    command
        .add_option("--spectrum", options.spectrum,
                    "Spectrum bytes: linear (magnitude times gain) or db (-100..-30 dB, "
                    "smoothing 0.8)")
        ->check(CLI::IsMember({"linear", "db"}))
        ->capture_default_str();
    command.add_option("--gain", options.gain, "Factor on the spectrum magnitudes")
        ->transform(NumberIn(kGainRange))
        ->capture_default_str();
    AddModuleLimits(command, options);
}

void AddModuleLimits(CLI::App& command, RunOptions& options) {
    command
        .add_option("--module-time-limit", options.moduleTimeLimit,
                    "Seconds one call into the module may take before the run fails (exit "
                    "status 4)")
        ->transform(NumberIn(kModuleTimeLimitRange))
        ->capture_default_str();
    command
        .add_option("--module-memory-limit", options.moduleMemoryLimit,
                    "MiB of memory (address space) the module's process may use before the run "
                    "fails (exit status 4)")
        ->type_name("MIB")
        ->transform(NumberIn(kModuleMemoryLimitRange))
        ->capture_default_str();
}

// Both arguments are required, so CLI11 fails the parse when one is missing, before the command
// has anything to run with.
void AddAudioRun(CLI::App& command, AudioRun& arguments, const std::string& outputHelp) {
    command
        .add_option("AUDIO", arguments.audio, "Audio file (WAV, FLAC, Ogg, Opus, MP3, M4A, ...)")
        ->required();
    command.add_option("-o,--output", arguments.output, outputHelp)->required();
    AddRunOptions(command, arguments.run);
    AddOutputOptions(command, arguments.outputOptions);
}

void AddVideoOptions(CLI::App& command, VideoOptions& options) {
    // default_str changes only what the help shows; it does not write to options.quality, which
    // keeps its initial value when the option is absent.
    command
        .add_option("--quality", options.quality,
                    "Speed and quality: " + DescribeQualities() +
                        "; --preset, --crf, --chroma and --fps override its parts")
        ->check(CLI::IsMember(QualityNames()))
        ->default_str(std::string(DefaultQuality().name));
    // Like --preset and --chroma, this shows no captured default: without the option, the value is
    // the chosen quality's part, not one fixed number.
    command
        .add_option("--crf", options.crf,
                    "Quality, lower is better (" + DescribeDefaultQuality() + ")")
        ->transform(NumberIn(kCrfRange));
    command.add_option("--preset", options.preset, "libx264 preset (default: the quality's)")
        ->check(CLI::IsMember({"ultrafast", "superfast", "veryfast", "faster", "fast", "medium",
                               "slow", "slower", "veryslow"}));
    command
        .add_option("--chroma", options.chroma,
                    "Colour resolution, " + DescribeChromas() +
                        ". 420 stores one colour for each 2x2 pixels, so a one-pixel curve "
                        "shares its colour with the black beside it and comes out pale and "
                        "greyish (the cyan curve as grey-green); 444 keeps every pixel's colour, "
                        "but fewer players decode its H.264 High 4:4:4 and VP9 profile 1 streams "
                        "(most hardware decoders, phones and some browsers do not). "
                        "--pixel-scale 2 keeps the colours in 420 video that plays everywhere")
        ->check(CLI::IsMember(ChromaNames()));
    command
        .add_option("--pixel-scale", options.pixelScale,
                    "Each pixel the module draws becomes NxN pixels of the video (nearest "
                    "neighbour): --size 960x540 --pixel-scale 2 makes a 1920x1080 video whose "
                    "420 colour keeps every drawn pixel's own colour")
        ->transform(NumberIn(kPixelScaleRange))
        ->capture_default_str();
    command
        .add_option("--pipe-format", options.pipeFormat,
                    "Frames to ffmpeg as " + DescribePipeFormats())
        ->check(CLI::IsMember(PipeFormatNames()));
}

// AddAudioRun already calls this, so only commands that take their output some other way add it
// themselves.
void AddOutputOptions(CLI::App& command, OutputOptions& options) {
    command.add_flag("-n,--no-overwrite", options.noOverwrite,
                     "Refuse to replace an existing output (exit status 5, nothing touched)");
}

}  // namespace morvane::host
