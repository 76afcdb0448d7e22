/*
 * Finds and opens what a run needs, and rewrites library exceptions as HostErrors that name the
 * file concerned. OpenModule checks the settings file first, then loads the module from the path
 * ModulePathOf picks. FramesOf joins the opened module, clip and canvas.
 */
#include "host/cli/run_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/audio/decode.h"
#include "host/cli/host_error.h"

namespace morvane::host {

// Looks beside the program itself, so the working directory does not matter. If the link cannot be
// read, the bare name is returned, which is relative to the working directory.
std::filesystem::path DefaultModulePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "Morvane.svp";
    }
    return program.parent_path() / "Morvane.svp";
}

std::filesystem::path ModulePathOf(const RunOptions& options) {
    return options.module.empty() ? DefaultModulePath() : options.module;
}

std::string Subject(const std::filesystem::path& file) {
    return file.string();
}

LoadedModule OpenModule(const RunOptions& options) {
    if (options.settings) {
        // The module reads a missing file as all defaults; a mistyped name
        // would silently give a different picture, so it is an error here.
        if (access(options.settings->c_str(), R_OK) != 0) {
            throw HostError(ExitStatus::Input, Subject(*options.settings),
                            errno == ENOENT ? "no such settings file" : std::strerror(errno));
        }
    }
    // Resolved outside the try block because the handler needs the path for its message.
    const std::filesystem::path file = ModulePathOf(options);
    try {
        return LoadedModule(file, options.settings);
    } catch (const ModuleError& error) {
        std::string cause = error.what();
        // The hint is added only when the default path was used; someone who gave --module already
        // knows the option.
        if (options.module.empty() && error.kind() == ModuleErrorKind::NotFound) {
            cause += " beside the program (use --module PATH)";
        }
        throw HostError(ExitStatus::Module, Subject(file), cause);
    }
}

ModuleLibrary OpenModuleLibrary(const std::filesystem::path& file) {
    try {
        return ModuleLibrary(file);
    } catch (const ModuleError& error) {
        throw HostError(ExitStatus::Module, Subject(file), error.what());
    }
}

FrameSequence FramesOf(LoadedModule& module, const AudioClip& clip, FrameCanvas& canvas,
                       const RunOptions& options) {
    return FrameSequence(module, clip, options.framesPerSecond, canvas, AnalysisOf(options));
}

// Only AudioError is translated; any other exception passes through unchanged.
AudioClip LoadAudio(const std::filesystem::path& file) {
    try {
        return DecodeAudioFile(file);
    } catch (const AudioError& error) {
        throw HostError(ExitStatus::Input, Subject(file), error.what());
    }
}

}  // namespace morvane::host
