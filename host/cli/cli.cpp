#include "host/cli/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "host/cli/bash_completion.h"
#include "host/cli/build_info.h"
#include "host/cli/command_suggestion.h"
#include "host/cli/commands.h"
#include "host/cli/manual_page.h"
#include "host/cli/program_manual.h"
#include "host/isolation/module_process.h"
#include "host/output/output_error.h"
#include "host/output/terminal_text.h"
#include "host/process/host_error.h"
#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

// Subjects and causes quote file names and module names, which may hold
// any byte; escaped, they cannot split the line or reach the terminal raw.
int Report(const std::string& subject, const std::string& cause, ExitStatus status) {
    std::fprintf(stderr, "morvane: %s: %s\n", EscapeForTerminal(subject).c_str(),
                 EscapeForTerminal(cause).c_str());
    return static_cast<int>(status);
}

int ReportStop(int signalNumber) {
    std::fprintf(stderr, "morvane: %s; nothing written\n", Interrupted(signalNumber).what());
    return 128 + signalNumber;
}

// CLI11 messages may span lines; the report is one line.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

std::string CommandName(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands()) {
        return command->get_name();
    }
    return "usage";
}

std::string VersionText() {
    std::string text = std::string("morvane ") + kProgramVersion;
    if (kBuildRevision[0] != '\0') {
        text += std::string(" (git ") + kBuildRevision + ")";
    }
    return text;
}

std::string ProgramManualPage(const CLI::App& app) {
    return ManualPage(app, kProgramVersion, ProgramDescription(), ProgramManualSections());
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

// The first word that is neither one of the program's own options nor its
// value names the command. A word that names none is reported here: CLI11
// would only say that a command is missing.
void CheckCommandWord(const CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            return;
        }
        if (word.empty() || word[0] == '-') {
            const CLI::Option* option = app.get_option_no_throw(word);
            if (option != nullptr && option->get_items_expected_min() > 0 &&
                word.find('=') == std::string::npos) {
                ++i;  // its value
            }
            continue;
        }
        const std::vector<std::string> names = CommandNames(app);
        if (std::find(names.begin(), names.end(), word) != names.end()) {
            return;
        }
        const std::string nearest = SuggestedCommand(word, names);
        std::string cause = "unknown command";
        if (!nearest.empty()) {
            cause += "; did you mean '" + nearest + "'?";
        }
        throw HostError(ExitStatus::Usage, word, cause + " (see 'morvane --help')");
    }
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    InstallInterruptHandlers();

    CLI::App app("Renders a visualisation module's pictures of audio to video and PNG.", "morvane");
    app.require_subcommand(1);
    app.fallthrough(false);
    AddRenderCommand(app);
    AddSnapshotCommand(app);
    AddFramesCommand(app);
    AddInfoCommand(app);
    AddDemoCommand(app);
    AddSettingsCommand(app);
    AddPlayCommand(app);
    AddDevicesCommand(app);
    app.footer(ExitStatusSummary());
    app.set_version_flag("--version", VersionText(), "Print the version and exit");
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");
    // Hidden: the build installs their output as the program's manual page
    // and bash completion, so both follow the command line as it is.
    const auto printer = [&app](std::string (*make)(const CLI::App&)) {
        return [&app, make] {
            std::fputs(make(app).c_str(), stdout);
            throw QuietExit(0);
        };
    };
    app.add_flag_callback("--bash-completion", printer(BashCompletionScript),
                          "Print a bash completion script and exit")
        ->group("");
    app.add_flag_callback("--manual", printer(ProgramManualPage),
                          "Print the manual page (roff) and exit")
        ->group("");

    try {
        CheckCommandWord(app, argc, argv);
        app.parse(argc, argv);
        return 0;
    } catch (const CLI::CallForHelp&) {
        return app.exit(CLI::CallForHelp());
    } catch (const CLI::CallForAllHelp&) {
        return app.exit(CLI::CallForAllHelp());
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        const std::string command = CommandName(app);
        const std::string hint =
            command == "usage" ? "morvane --help" : "morvane " + command + " --help";
        return Report(command, OneLine(error.what()) + " (see '" + hint + "')", ExitStatus::Usage);
    } catch (const QuietExit& exit) {
        return exit.status();
    } catch (const Interrupted& error) {
        return ReportStop(error.signalNumber());
    } catch (const HostError& error) {
        // A failure that follows a stop (a system call cut short by the
        // signal) is the stop's doing, not the file's.
        if (const int signalNumber = StopRequested(); signalNumber != 0) {
            return ReportStop(signalNumber);
        }
        return Report(error.subject(), error.what(), error.status());
    } catch (const OutputError& error) {
        if (const int signalNumber = StopRequested(); signalNumber != 0) {
            return ReportStop(signalNumber);
        }
        return Report(error.file().string(), error.what(), ExitStatus::Output);
    } catch (const ModuleFault& fault) {
        return Report(fault.file().string(), fault.what(), ExitStatus::Module);
    } catch (const std::bad_alloc&) {
        return Report("memory", "out of memory", ExitStatus::Internal);
    } catch (const std::exception& error) {
        return Report("internal error", error.what(), ExitStatus::Internal);
    }
}

}  // namespace morvane::host
