#include "host/cli/cli.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/host_error.h"
#include "host/output/output_error.h"
#include "host/player/player_commands.h"
#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

int Report(const std::string& subject, const std::string& cause, ExitStatus status) {
    std::fprintf(stderr, "morvane: %s: %s\n", subject.c_str(), cause.c_str());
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
    AddPlayCommand(app);
    AddDevicesCommand(app);
    app.footer(
        "Exit status: 0 success, 2 usage, 3 input (audio or settings file), 4 module, 5 output "
        "(folder, file, ffmpeg), 130/143 stopped by SIGINT/SIGTERM.");

    try {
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
        return Report(error.subject(), OneLine(error.what()), error.status());
    } catch (const OutputError& error) {
        if (const int signalNumber = StopRequested(); signalNumber != 0) {
            return ReportStop(signalNumber);
        }
        return Report(error.file().string(), OneLine(error.what()), ExitStatus::Output);
    } catch (const std::bad_alloc&) {
        return Report("memory", "out of memory", ExitStatus::Internal);
    } catch (const std::exception& error) {
        return Report("internal error", OneLine(error.what()), ExitStatus::Internal);
    }
}

}  // namespace morvane::host
