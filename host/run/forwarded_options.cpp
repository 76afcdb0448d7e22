/*
 * Turns parsed options back into argument vectors, name and value as separate elements, so a path
 * with blanks needs no quoting. ForwardedRunOptions covers what is drawn and how the module is
 * run, ForwardedVideoOptions the encoding; a caller joins them after the command. Mandatory values
 * are written even when they equal a default, while optional ones are left out when unset.
 */
#include "host/run/forwarded_options.h"

#include <cstdio>
#include <filesystem>

#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

// An empty value means the option was not given, so the name is left out with it; a name alone
// would take the next argument as its value.
void AddIfSet(std::vector<std::string>& arguments, const std::string& option,
              const std::string& value) {
    if (!value.empty()) {
        arguments.insert(arguments.end(), {option, value});
    }
}

// The same double back: %.17g, as the option check writes it.
std::string ExactText(double value) {
    // Seventeen significant digits tell any two doubles apart: 0.1 is written 0.10000000000000001
    // and reads back as the same value. The longest result, with sign, point and exponent, is 24
    // characters, so 40 hold it.
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

}  // namespace

std::vector<std::string> ForwardedRunOptions(const RunOptions& run) {
    // The module is resolved here and made absolute, so the name does not depend on the folder it
    // is read in.
    std::vector<std::string> arguments = {"--module",
                                          std::filesystem::absolute(ModulePathOf(run)).native(),
                                          "--size",
                                          run.size,
                                          "--fps",
                                          run.framesPerSecond,
                                          "--rate",
                                          run.callRate,
                                          "--waveform-bytes",
                                          run.waveform,
                                          "--spectrum",
                                          run.spectrum,
                                          "--gain",
                                          ExactText(run.gain),
                                          "--module-time-limit",
                                          ExactText(run.moduleTimeLimit),
                                          "--module-memory-limit",
                                          std::to_string(run.moduleMemoryLimit),
                                          "--quiet"};
    if (run.settings) {
        arguments.insert(arguments.end(),
                         {"--settings", std::filesystem::absolute(*run.settings).native()});
    }
    AddIfSet(arguments, "--background", run.background);
    if (run.transparent) {
        arguments.emplace_back("--transparent");
    }
    return arguments;
}

std::vector<std::string> ForwardedVideoOptions(const VideoOptions& video) {
    std::vector<std::string> arguments;
    AddIfSet(arguments, "--quality", video.quality);
    // Tests whether a value is present, not whether it is nonzero, so a CRF of 0 is passed on too.
    if (video.crf) {
        arguments.insert(arguments.end(), {"--crf", std::to_string(*video.crf)});
    }
    AddIfSet(arguments, "--preset", video.preset);
    AddIfSet(arguments, "--chroma", video.chroma);
    AddIfSet(arguments, "--pipe-format", video.pipeFormat);
    // VideoSettingsOf multiplies the drawn size by this scale, so --size above carries the
    // unscaled size and the factor travels separately.
    if (video.pixelScale != 1) {
        arguments.insert(arguments.end(), {"--pixel-scale", std::to_string(video.pixelScale)});
    }
    return arguments;
}

}  // namespace morvane::host
