// Runs a piece of the validator in a forked child, so that a module that
// crashes, hangs or leaves threads behind cannot take the validator down or
// spoil the next check.
#ifndef MORVANE_TOOLS_VALIDATOR_CHILD_PROCESS_H
#define MORVANE_TOOLS_VALIDATOR_CHILD_PROCESS_H

#include <functional>
#include <string>

namespace morvane::validator {

struct ChildOutcome {
    bool exited = false;    // returned or called exit
    int exitCode = -1;      // when exited
    int signal = 0;         // the signal that ended it, otherwise 0
    bool timedOut = false;  // killed with SIGKILL after the time limit
    std::string output;     // everything it wrote to stdout and stderr

    bool Succeeded() const { return exited && exitCode == 0; }
    // "exit status 1", "killed by SIGSEGV", "no result after 60 s", ...
    std::string Describe(int timeLimitSeconds) const;
};

// Forks; the child runs body and exits with its result, its stdout and
// stderr going into a pipe that the parent collects. The parent must not
// have threads of its own (fork copies only the calling thread).
ChildOutcome RunInChild(const std::function<int()>& body, int timeLimitSeconds);

}  // namespace morvane::validator

#endif  // MORVANE_TOOLS_VALIDATOR_CHILD_PROCESS_H
