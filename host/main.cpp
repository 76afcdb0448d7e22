// The morvane program: everything happens in the command-line front end.
#include "host/cli/cli.h"

int main(int argc, char** argv) {
    return morvane::host::RunCommandLine(argc, argv);
}
