// Every command of the command line, nested ones too ("settings check"),
// in the order a reader meets them: each command, then its own commands.
// The manual page and the bash completion both walk it, so that neither
// forgets a level.
#ifndef MORVANE_HOST_CLI_COMMAND_TREE_H
#define MORVANE_HOST_CLI_COMMAND_TREE_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace morvane::host {

struct CommandNode {
    std::string path;  // the words after the program: "settings check"
    const CLI::App* command = nullptr;
    // The commands right under it ("check", "new" for "settings").
    std::vector<const CLI::App*> children;
};

// Depth first, the program itself not included.
std::vector<CommandNode> CommandTree(const CLI::App& program);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_COMMAND_TREE_H
