#include "host/cli/run_setup.h"

#include <cstdio>
#include <system_error>

#include "host/audio/decode.h"
#include "host/cli/host_error.h"
#include "host/settings/settings_file.h"

namespace morvane::host {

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

SettingsDiagnosis CheckSettings(const std::filesystem::path& file) {
    try {
        const SettingsDiagnosis diagnosis = CheckSettingsFile(file);
        for (const std::string& line : SettingsWarningLines(Subject(file), diagnosis)) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        return diagnosis;
    } catch (const SettingsFileError& error) {
        throw HostError(ExitStatus::Input, Subject(file), error.what());
    }
}

LoadedModule OpenModule(const RunOptions& options) {
    if (options.settings) {
        // The module reads a missing file, a folder or a FIFO as all
        // defaults; a mistyped name would silently give a different
        // picture, so it is an error here.
        CheckSettings(*options.settings);
    }
    const std::filesystem::path file = ModulePathOf(options);
    try {
        return LoadedModule(file, options.settings);
    } catch (const ModuleError& error) {
        std::string cause = error.what();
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

AudioClip LoadAudio(const std::filesystem::path& file) {
    try {
        return DecodeAudioFile(file);
    } catch (const AudioError& error) {
        throw HostError(ExitStatus::Input, Subject(file), error.what());
    }
}

}  // namespace morvane::host
