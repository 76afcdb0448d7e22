// The module's process: the morvane program started by the host with
// kModuleRunnerArgument as its only argument and its ends of the channel
// (module_channel.h) at kModuleChannelFd and kModuleReplyFd. It loads the
// module, calls its entry points as the host's messages ask and replies to
// each, until the host asks it to unload or the channel closes.
//
// Everything a faulty module can do to its process stays in this one: a
// crash, an abort or an exit ends only it; a write into the guard regions
// around the frame buffer is told to the host by the fault handler, which
// then lets the fault kill the process as it would have. The process dies
// with the host (PR_SET_PDEATHSIG), so a host killed outright leaves no
// module running.
#ifndef MORVANE_HOST_ISOLATION_MODULE_RUNNER_H
#define MORVANE_HOST_ISOLATION_MODULE_RUNNER_H

namespace morvane::host {

// Hidden from the command line's help: only the host starts it.
inline constexpr const char* kModuleRunnerArgument = "--module-process";

// Serves the channel; returns the process's exit status: 0 after Unload,
// 2 when either descriptor is no channel (the program was started so by
// hand), 1 when the channel broke.
int RunModuleRunner();

}  // namespace morvane::host

#endif  // MORVANE_HOST_ISOLATION_MODULE_RUNNER_H
