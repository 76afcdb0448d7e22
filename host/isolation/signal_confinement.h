// Keeping a module from signalling any process but its own, and inside
// the process group its supervisor leads.
//
// The module's process runs as the user who runs the host, so the kernel
// would let it signal the host, the supervisor, or anything else of that
// user's. A seccomp filter, installed in the module's process before the
// module is loaded and inherited by everything it forks, makes every way of
// sending a signal to another process fail with EPERM:
//
//   - kill, tgkill, rt_sigqueueinfo and rt_tgsigqueueinfo are let through
//     only for the module's process itself (its process id; not 0 or a
//     group, which would reach the supervisor); tkill only for its main
//     thread;
//   - ptrace only on the module's process itself (LeakSanitizer's check
//     at exit stops the process so in sanitizer builds);
//   - pidfd_open, pidfd_getfd and pidfd_send_signal, and
//     process_vm_readv/process_vm_writev are refused outright;
//   - fcntl F_SETOWN and F_SETOWN_EX, and the ioctls FIOSETOWN and
//     SIOCSPGRP, which name a process to be sent SIGIO, and TIOCSTI, which
//     would type a Ctrl-C into a terminal, are refused;
//   - setsid and setpgid are refused: nothing the module starts leaves the
//     supervisor's process group, which the host kills when the
//     supervisor has ended however it ended (module_supervisor.h);
//   - system calls of another ABI than the program's own (32-bit calls on a
//     64-bit system, x32), whose numbers the filter does not know, fail
//     with ENOSYS.
//
// The module's own raise() and abort() keep working, as does every other
// call. The cost is the filter's run on each system call of the module's
// process: a few dozen instructions, two calls a frame
// (docs/host-contract.md gives the measured cost per frame).
#ifndef MORVANE_HOST_ISOLATION_SIGNAL_CONFINEMENT_H
#define MORVANE_HOST_ISOLATION_SIGNAL_CONFINEMENT_H

namespace morvane::host {

// Installs the filter in the calling process (single-threaded, before the
// module is loaded), with PR_SET_NO_NEW_PRIVS. Returns false where the
// system offers no seccomp filters, or on an architecture the filter does
// not know; the process then runs unconfined.
bool ConfineSignals();

}  // namespace morvane::host

#endif  // MORVANE_HOST_ISOLATION_SIGNAL_CONFINEMENT_H
