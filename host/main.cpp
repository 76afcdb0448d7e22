// The morvane program: everything happens in the command-line front end,
// except in the module's own process, which the program starts as a copy of
// itself (host/isolation/module_runner.h).
#include <cstring>

#include "host/cli/cli.h"
#include "host/isolation/module_runner.h"

int main(int argc, char** argv) {
    if ((argc == 2 || argc == 3) &&
        std::strcmp(argv[1], morvane::host::kModuleRunnerArgument) == 0) {
        return morvane::host::RunModuleRunner(argc == 3 ? argv[2] : nullptr);
    }
    return morvane::host::RunCommandLine(argc, argv);
}
