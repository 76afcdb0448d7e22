/*
 * Flattens CLI11's nested commands into one list by recursion; the nodes hold plain pointers into
 * the application, so it must outlive the list.
 */
#include "host/cli/command_tree.h"

namespace morvane::host {
namespace {

std::vector<const CLI::App*> ChildrenOf(const CLI::App& command) {
    // Without a filter CLI11 would return only the commands that were parsed.
    return command.get_subcommands([](const CLI::App*) { return true; });
}

void Walk(const CLI::App& command, const std::string& path, std::vector<CommandNode>& nodes) {
    for (const CLI::App* child : ChildrenOf(command)) {
        const std::string childPath =
            path.empty() ? child->get_name() : path + " " + child->get_name();
        nodes.push_back({childPath, child, ChildrenOf(*child)});
        Walk(*child, childPath, nodes);
    }
}

}  // namespace

std::vector<CommandNode> CommandTree(const CLI::App& program) {
    std::vector<CommandNode> nodes;
    Walk(program, "", nodes);
    return nodes;
}

}  // namespace morvane::host
