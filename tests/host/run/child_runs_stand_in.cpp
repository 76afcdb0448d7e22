// A stand-in for morvane in a run of child processes (host/run/child_runs.h):
// RunChildren runs the program itself as its child, as morvane runs
// morvane.
//
//   child_runs_stand_in         the parent: runs one child, and is stopped
//                               (SIGINT) at the moment it has waited for it
//   child_runs_stand_in child   the child: closes its standard output, says
//                               its last words on standard error, without a
//                               line end, and exits
//
// The parent hands on the last words only once the child has closed both
// pipes; its next step is the wait for the child, in which the stop then
// comes: the child is reaped, and the run is left through Interrupted with
// that child still among those to stop.
//
// Exit status of the parent: 0 when the run ended in Interrupted, 1 when it
// ended otherwise.
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

#include "host/process/interrupt.h"
#include "host/run/child_runs.h"

namespace {

constexpr std::string_view kLastWords = "the child's last words";

int Child() {
    ::close(STDOUT_FILENO);
    return ::write(STDERR_FILENO, kLastWords.data(), kLastWords.size()) ==
                   static_cast<ssize_t>(kLastWords.size())
               ? 0
               : 1;
}

int Parent() {
    using namespace morvane::host;
    InstallInterruptHandlers();
    ChildRunHooks hooks;
    hooks.message = [](std::size_t, const std::string& line) {
        if (line == kLastWords) {
            std::raise(SIGINT);
        }
    };
    try {
        RunChildren({{"child"}}, 1, hooks);
    } catch (const Interrupted&) {
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    return argc == 2 && std::string_view(argv[1]) == "child" ? Child() : Parent();
}
