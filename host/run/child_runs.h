// Running morvane itself as children: the segments of one video, or the
// songs of many, each in a process of its own, since the module keeps its
// state for the whole process.
//
// Each child is started through the child-process unit (an argument
// vector, never a shell; its own process group, so Ctrl-C reaches only
// the parent) with its standard output as a pipe on which it reports its
// progress (progress_report.h), and, for a parent that shows what its
// children say, its standard error as another. The parent waits on all of
// them and on its own stop notice at once. Whatever makes it leave (a stop, a failed
// child whose siblings are no longer wanted, an error of its own), the
// children still running are sent SIGTERM and given a moment to unwind as
// a stopped morvane does (stop their encoders, remove their temporary
// files), then killed and reaped.
#ifndef MORVANE_HOST_RUN_CHILD_RUNS_H
#define MORVANE_HOST_RUN_CHILD_RUNS_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/output/progress_report.h"
#include "host/process/child_process.h"
#include "host/process/host_error.h"

namespace morvane::host {

// The exit status a failed child stands for in its parent's: its own, or
// Output for one that was killed or exited with another status.
ExitStatus ChildStatus(const ChildExit& exit);
// Why a child failed: its "morvane: FILE: cause" line without the
// program's name, or how it ended when it wrote none.
std::string ChildCause(const ChildExit& exit, const std::string& lastLine);

// The running program's own file.
std::filesystem::path ThisProgram();

struct ChildRunHooks {
    // A job's latest report.
    std::function<void(std::size_t job, ProgressFigures figures)> progress{};
    // A line a job wrote to standard error, without its line end, as soon
    // as it is whole (or the job has ended), with the paths it was handed
    // shown by their names. Set, it gets every line; unset, the lines are
    // kept only for `ended`.
    std::function<void(std::size_t job, const std::string& line)> message{};
    // A job has ended, with the last line it wrote to standard error;
    // returning false stops the jobs still running and starts no more.
    std::function<bool(std::size_t job, const ChildExit& exit, const std::string& lastLine)>
        ended{};
};

// Runs ThisProgram() with each job's arguments (the command first), at
// most atOnce at a time, in their order, until all have ended or `ended`
// said stop; each child is handed access. Throws Interrupted when a stop
// is requested, ChildProcessError when a child cannot be started.
void RunChildren(const std::vector<std::vector<std::string>>& jobs, int atOnce,
                 const ChildRunHooks& hooks, const ChildAccess& access = {});

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_CHILD_RUNS_H
