#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/run_setup.h"

namespace morvane::host {
namespace {

void RunInfo(const std::filesystem::path& file) {
    const ModuleLibrary library = OpenModuleLibrary(file);
    const ModuleInfo& info = library.info();
    std::printf("file:          %s\n", file.c_str());
    std::printf("name:          %s\n", info.Name);
    std::printf("version:       %d\n", static_cast<int>(info.Version));
    std::printf("flags:         %d (0x%08X)\n", static_cast<int>(info.Flags),
                static_cast<unsigned>(info.Flags));
    std::printf("entry points:  Initialize, Render, SaveSettings, OpenSettings\n");
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    const auto [command, file] = AddCommand(
        app, "info", "Load a module, check its descriptor and print it (no entry point is called)",
        RunInfo);
    command->add_option("MODULE", *file, "Module file")->required();
}

}  // namespace morvane::host
