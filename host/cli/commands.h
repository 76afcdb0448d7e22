// The subcommands of the morvane program. Each Add* function registers one
// subcommand with its options on the application; the subcommand runs from
// CLI11's callback once its command line has been parsed, and reports
// failures by throwing HostError, OutputError or Interrupted.
#ifndef MORVANE_HOST_CLI_COMMANDS_H
#define MORVANE_HOST_CLI_COMMANDS_H

#include <CLI/CLI.hpp>

namespace morvane::host {

void AddRenderCommand(CLI::App& app);    // morvane render AUDIO -o OUT.mp4
void AddSnapshotCommand(CLI::App& app);  // morvane snapshot AUDIO --at SECONDS -o OUT.png
void AddFramesCommand(CLI::App& app);    // morvane frames AUDIO -o DIR
void AddInfoCommand(CLI::App& app);      // morvane info MODULE
void AddDemoCommand(CLI::App& app);      // morvane demo [-o DIR]
void AddSettingsCommand(CLI::App& app);  // morvane settings check FILE | new [FILE]

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_COMMANDS_H
