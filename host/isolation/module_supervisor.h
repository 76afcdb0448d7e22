// The process between the host and the module's process, which makes sure
// that nothing the module starts outlives its run.
//
//   host ── supervisor ── module's process ── whatever the module forks
//
// The host starts the supervisor (the morvane program with
// kModuleRunnerArgument, module_runner.h) in a session of its own. It
// marks itself a child subreaper (PR_SET_CHILD_SUBREAPER), so that every
// process below it whose parent dies, a daemon that forked twice included,
// becomes its child instead of init's; then it forks the module's process
// and waits. When the module's process ends (its Unload, a crash, or the
// host's stop), the supervisor kills every process left below it with
// SIGKILL, reaps them all, and ends the way the module's process ended
// (its exit status, or killed by the same signal), so that the host reads
// the module's own end from its child.
//
// The host stops the supervisor with SIGTERM (ModuleProcess's stop grace),
// and the supervisor gets SIGTERM too when the host dies in any way, a
// SIGKILL or the OOM killer included (PR_SET_PDEATHSIG): either way it kills
// everything below it first. A supervisor killed outright from outside
// takes the module's process along (PR_SET_PDEATHSIG again), and what the
// module started is still in the supervisor's process group, which it
// cannot leave (signal_confinement.h): the host kills that group when it
// finds its child ended, before it reaps it (child_process.h), so that the
// group's id is still the supervisor's. Only the supervisor and the host
// both killed outright, by a SIGKILL each from outside, leave the module's
// own children to run on; nothing the module runs can send either.
//
// The supervisor's session has no controlling terminal, so a module cannot
// read or inject the terminal's input, and a Ctrl-C at the terminal
// reaches only the host, which stops the module itself.
#ifndef MORVANE_HOST_ISOLATION_MODULE_SUPERVISOR_H
#define MORVANE_HOST_ISOLATION_MODULE_SUPERVISOR_H

#include <functional>

namespace morvane::host {

// Runs `serve` in a forked module's process under supervision, as above.
// Returns serve's result in the module's process; in the supervisor it
// never returns (it ends as the module's process did). `channelFds` are
// the descriptors only the module's process may keep open, closed in the
// supervisor once it has forked, so that the host sees the channel close
// when the module's process ends. Returns 1 at once, unsupervised, when no
// process can be forked.
int RunSupervised(const std::function<int()>& serve, std::initializer_list<int> channelFds);

}  // namespace morvane::host

#endif  // MORVANE_HOST_ISOLATION_MODULE_SUPERVISOR_H
