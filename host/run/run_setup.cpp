/*
 * Turns a run's options into what the run works with: a started module process, an opened or fully
 * decoded audio file, the rules for replacing outputs and the sequence of frames. Library errors
 * from the settings check, the start of the module and the reading of audio are caught here and
 * rethrown as HostError naming the file, with status Input for files that are read and Module for
 * the module. OpenModule goes through the settings check, StartModule, Initialize and OpenSettings
 * in that order, and FinishModule closes what it opened.
 */
#include "host/run/run_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "host/audio/decode.h"
#include "host/output/terminal_text.h"
#include "host/process/host_error.h"
#include "host/run/module_location.h"
#include "host/settings/settings_file.h"

namespace morvane::host {

namespace {

// Why a module that was not named on the command line is missing: where it
// was looked for and how to name one.
std::string NotFoundHint() {
    // A variable that is set but empty counts as unset here, and the hint then lists the default
    // places.
    if (const char* variable = std::getenv(kModuleEnvironmentVariable);
        variable != nullptr && *variable != '\0') {
        return std::string(" (named by ") + kModuleEnvironmentVariable + ")";
    }
    std::string hint = " (looked for it";
    const std::vector<std::filesystem::path> places = DefaultModulePlaces(ProgramFolder());
    // The last place is not spelled out but called "here", since the message already opens with a
    // file: places A and B give " (looked for it at A and here; ...". Writing the test as i + 1 <
    // size() also holds for an empty list, where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < places.size(); ++i) {
        hint += " at " + places[i].string() + " and";
    }
    return hint + " here; use --module PATH or set " + kModuleEnvironmentVariable + ")";
}

// The hint is added only when options.module is empty, so a module named on the command line is
// reported with the bare cause.
HostError ModuleFailure(const RunOptions& options, const std::filesystem::path& file,
                        const ModuleError& error) {
    std::string cause = error.what();
    if (options.module.empty() && error.kind() == ModuleErrorKind::NotFound) {
        cause += NotFoundHint();
    }
    return HostError(ExitStatus::Module, Subject(file), cause);
}

}  // namespace

// StartModule and OutputPolicyOf both take the path from here, so the module that is run and the
// one that outputs must not replace are found by the same rule.
std::filesystem::path ModulePathOf(const RunOptions& options) {
    if (!options.module.empty()) {
        return options.module;
    }
    return ChooseDefaultModule(std::getenv(kModuleEnvironmentVariable),
                               DefaultModulePlaces(ProgramFolder()));
}

std::string Subject(const std::filesystem::path& file) {
    return file.string();
}

// With tell false the file is still checked and can still throw; only the printing of warnings is
// left out.
SettingsDiagnosis CheckSettings(const std::filesystem::path& file, bool tell) {
    try {
        const SettingsDiagnosis diagnosis = CheckSettingsFile(file);
        if (tell) {
            for (const std::string& line : SettingsWarningLines(Subject(file), diagnosis)) {
                std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
            }
        }
        return diagnosis;
    } catch (const SettingsFileError& error) {
        throw HostError(ExitStatus::Input, Subject(file), error.what());
    }
}

ModuleProcess OpenModule(const RunOptions& options) {
    if (options.settings) {
        // The module reads a missing file, a folder or a FIFO as all
        // defaults; a mistyped name would silently give a different
        // picture, so it is an error here.
        CheckSettings(*options.settings, !options.settingsChecked);
    }
    // The settings check comes before this, so a settings file that cannot be read ends the run
    // without a process having been started.
    ModuleProcess module = StartModule(options);
    module.Initialize();
    // OpenSettings also places the module's camera and shapes its ball, so
    // it is called without a settings file too, with the empty path, which
    // names no file: every setting then takes the module's default.
    module.OpenSettings(options.settings ? options.settings->native() : std::string());
    return module;
}

ModuleProcess StartModule(const RunOptions& options) {
    // Worked out before the try block because both handlers name the file in their message.
    const std::filesystem::path file = ModulePathOf(options);
    try {
        return ModuleProcess(file, ModuleProcessOptionsOf(options));
    } catch (const ModuleError& error) {
        // A ModuleError concerns the module file and may get the search hint; a ChildProcessError
        // concerns the process meant to hold it, so its text gets a prefix saying so.
        throw ModuleFailure(options, file, error);
    } catch (const ChildProcessError& error) {
        throw HostError(ExitStatus::Module, Subject(file),
                        std::string("cannot start the module's process: ") + error.what());
    }
}

void FinishModule(ModuleProcess& module) {
    module.SaveSettings();
    module.Close();
}

OutputPolicy OutputPolicyOf(const RunOptions& run, const OutputOptions& output,
                            std::vector<OutputInput> inputs) {
    OutputPolicy policy;
    policy.overwrite = !output.noOverwrite;
    policy.inputs = std::move(inputs);
    // Callers pass just the inputs particular to their command; the module, even one found by
    // default, and the settings file are added here.
    policy.inputs.push_back({"module", ModulePathOf(run)});
    if (run.settings) {
        policy.inputs.push_back({"settings file", *run.settings});
    }
    return policy;
}

FrameSequence FramesOf(ModuleProcess& module, StreamedAudio& audio, FrameCanvas& canvas,
                       const RunOptions& options) {
    // The module, audio and canvas must outlive the returned sequence, which goes on using them
    // for each frame it draws.
    return FrameSequence(module, audio, TimingOf(options), canvas, AnalysisOf(options));
}

// Covers errors of opening only. Those met later, while decoding, arise outside this try block and
// need a handler around the reading, as in LoadAudio or WithAudioFrom.
AudioStream OpenAudio(const std::filesystem::path& file) {
    try {
        return OpenAudioStream(file);
    } catch (const AudioError& error) {
        throw HostError(ExitStatus::Input, Subject(file), error.what());
    }
}

AudioClip LoadAudio(const std::filesystem::path& file) {
    AudioStream stream = OpenAudio(file);
    try {
        AudioClip clip = ReadWhole(stream);
        // Has to follow ReadWhole: damage and an early end come to light as the stream is decoded.
        ReportEarlyEnd(file, stream);
        return clip;
    } catch (const AudioError& error) {
        throw HostError(ExitStatus::Input, Subject(file), error.what());
    }
}

void ReportEarlyEnd(const std::filesystem::path& file, const AudioStream& stream) {
    // The two reports are independent, and an empty text means there is nothing to tell; a file
    // with both gets two lines, the damage first.
    if (!stream.damage().empty()) {
        const std::string line = "morvane: " + Subject(file) + ": " + stream.damage();
        std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
    }
    if (stream.earlyEnd().empty()) {
        return;
    }
    const std::string line =
        "morvane: " + Subject(file) + ": " + stream.earlyEnd() + "; using the audio up to there";
    std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
}

}  // namespace morvane::host
