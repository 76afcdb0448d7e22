// The module's process: the morvane program started by the host with
// kModuleRunnerArgument and its address-space limit as its arguments, and
// its ends of the channel (module_channel.h) at kModuleChannelFd and
// kModuleReplyFd. It runs as a supervisor (module_supervisor.h) that forks
// the process which loads the module, calls its entry points as the host's
// messages ask and replies to each, until the host asks it to unload or
// the channel closes.
//
// Everything a faulty module can do to its process stays in this one: a
// crash, an abort or an exit ends only it; a write into the guard regions
// around the frame buffer is told to the host by the fault handler, which
// then lets the fault kill the process as it would have. The module cannot
// signal any other process (signal_confinement.h), its address space is
// capped (RLIMIT_AS; a crash at the cap is told to the host as such), and
// whatever it forks ends with it (module_supervisor.h). The process dies
// with the host, so a host killed outright leaves no module running.
#ifndef MORVANE_HOST_ISOLATION_MODULE_RUNNER_H
#define MORVANE_HOST_ISOLATION_MODULE_RUNNER_H

namespace morvane::host {

// Hidden from the command line's help: only the host starts it.
inline constexpr const char* kModuleRunnerArgument = "--module-process";

// Serves the channel; returns the process's exit status: 0 after Unload,
// 2 when either descriptor is no channel (the program was started so by
// hand), 1 when the channel broke. memoryLimit: the address-space limit in
// bytes as decimal text; null or "0" for none.
int RunModuleRunner(const char* memoryLimit);

}  // namespace morvane::host

#endif  // MORVANE_HOST_ISOLATION_MODULE_RUNNER_H
