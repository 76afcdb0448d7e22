// The subcommands of the morvane program. Each Add* function registers one
// subcommand with its options on the application; the subcommand runs from
// CLI11's callback once its command line has been parsed, and reports
// failures by throwing HostError, OutputError or Interrupted.
#ifndef MORVANE_HOST_CLI_COMMANDS_H
#define MORVANE_HOST_CLI_COMMANDS_H

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace morvane::host {

// A registered subcommand and the arguments CLI11 parses into, which live
// as long as the application.
template <typename Arguments>
struct Command {
    CLI::App* app;
    std::shared_ptr<Arguments> arguments;
};

// Registers a subcommand that calls run with its arguments once they are
// parsed.
template <typename Arguments>
Command<Arguments> AddCommand(CLI::App& app, const std::string& name,
                              const std::string& description, void (*run)(const Arguments&)) {
    auto arguments = std::make_shared<Arguments>();
    CLI::App* command = app.add_subcommand(name, description);
    command->callback([arguments, run] { run(*arguments); });
    return {command, arguments};
}

void AddRenderCommand(CLI::App& app);    // morvane render AUDIO -o OUT.mp4
void AddSnapshotCommand(CLI::App& app);  // morvane snapshot AUDIO --at SECONDS -o OUT.png
void AddFramesCommand(CLI::App& app);    // morvane frames AUDIO -o DIR
void AddInfoCommand(CLI::App& app);      // morvane info MODULE
void AddDemoCommand(CLI::App& app);      // morvane demo [-o DIR]
void AddSettingsCommand(CLI::App& app);  // morvane settings check FILE | new [FILE]
void AddPlayCommand(CLI::App& app);      // morvane play [AUDIO | --capture [DEVICE]]
void AddDevicesCommand(CLI::App& app);   // morvane devices

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_COMMANDS_H
