// morvane-module-process: the program the GStreamer element runs its
// module in, a process of its own (host/isolation/module_runner.h). The
// morvane program serves the same channel when it is started so; a plugin
// has no program of its own to start.
#include <cstdio>
#include <cstring>

#include "host/isolation/module_runner.h"

int main(int argc, char** argv) {
    // The element's ModuleProcess adds the memory limit, as the morvane
    // program's does (host/main.cpp).
    if ((argc != 2 && argc != 3) ||
        std::strcmp(argv[1], morvane::host::kModuleRunnerArgument) != 0) {
        std::fprintf(stderr,
                     "morvane-module-process: runs a module for the GStreamer element "
                     "morvane, which starts it; it takes no arguments of its own\n");
        return 2;
    }
    return morvane::host::RunModuleRunner(argc == 3 ? argv[2] : nullptr);
}
