// A bash completion script made from the command line's own definition, so
// that every command and option, added now or later, completes: commands,
// each command's options, the values of options that take one of a fixed
// set, and file names for options that take text and for positional
// arguments (the program's text arguments are audio, module, settings and
// output files). Options that take numbers complete nothing.
#ifndef MORVANE_HOST_CLI_BASH_COMPLETION_H
#define MORVANE_HOST_CLI_BASH_COMPLETION_H

#include <CLI/CLI.hpp>

#include <string>

namespace morvane::host {

// The script for the program named app.get_name(): a function and the
// `complete` line that binds it, ready for the bash-completion folder.
std::string BashCompletionScript(const CLI::App& app);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_BASH_COMPLETION_H
