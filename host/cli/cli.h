// The morvane command line: parses argv, runs one subcommand, turns every
// failure into one line "morvane: SUBJECT: cause" on standard error and the
// exit status of its kind (host/process/host_error.h).
#ifndef MORVANE_HOST_CLI_CLI_H
#define MORVANE_HOST_CLI_CLI_H

namespace morvane::host {

// Returns the process's exit status.
int RunCommandLine(int argc, char** argv);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_CLI_H
