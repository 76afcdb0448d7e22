// What the manual page and the help say beyond the command line itself:
// the exit statuses, the environment and the files the program uses.
#ifndef MORVANE_HOST_CLI_PROGRAM_MANUAL_H
#define MORVANE_HOST_CLI_PROGRAM_MANUAL_H

#include <string>
#include <vector>

#include "host/cli/manual_page.h"

namespace morvane::host {

// "Exit status: 0 success, 1 internal error, 2 usage, ..." for --help.
std::string ExitStatusSummary();

// The paragraphs of the manual's DESCRIPTION after the summary line.
std::vector<std::string> ProgramDescription();

// EXIT STATUS, ENVIRONMENT, FILES and SEE ALSO, in that order.
std::vector<ManualSection> ProgramManualSections();

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_PROGRAM_MANUAL_H
