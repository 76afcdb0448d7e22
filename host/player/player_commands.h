// The live player's subcommands of the morvane program.
#ifndef MORVANE_HOST_PLAYER_PLAYER_COMMANDS_H
#define MORVANE_HOST_PLAYER_PLAYER_COMMANDS_H

#include <CLI/CLI.hpp>

namespace morvane::host {

void AddPlayCommand(CLI::App& app);     // morvane play [AUDIO | --capture [DEVICE]]
void AddDevicesCommand(CLI::App& app);  // morvane devices

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_PLAYER_COMMANDS_H
