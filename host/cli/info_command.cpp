#include <cstdio>

#include "host/cli/command_options.h"
#include "host/cli/commands.h"
#include "host/output/terminal_text.h"
#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

void RunInfo(const RunOptions& options) {
    ModuleProcess module = StartModule(options);
    // Unloaded before anything is printed: a module whose shut-down code
    // fails gets its one error line and no description.
    module.Close();
    const std::filesystem::path& file = module.file();
    const ModuleDescription& info = module.description();
    // The name is the module's own bytes: escaped like every other text
    // from outside, so a module cannot write to the terminal through it.
    std::printf("file:          %s\n", EscapeForTerminal(file.native()).c_str());
    std::printf("name:          %s\n", EscapeForTerminal(info.name).c_str());
    std::printf("version:       %d\n", static_cast<int>(info.version));
    std::printf("flags:         %d (0x%08X)\n", static_cast<int>(info.flags),
                static_cast<unsigned>(info.flags));
    std::printf("entry points:  Initialize, Render, SaveSettings, OpenSettings\n");
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    const auto [command, options] = AddCommand(
        app, "info", "Load a module, check its descriptor and print it (no entry point is called)",
        RunInfo);
    command->add_option("MODULE", options->module,
                        "Module file (default: the module the other commands load)");
    AddModuleLimits(*command, *options);
}

}  // namespace morvane::host
