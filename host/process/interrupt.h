// Stopping cleanly on SIGINT, SIGTERM and SIGHUP, and the signal state a
// parent hands down.
//
// SIGTERM is always handled; SIGINT and SIGHUP only when they were not
// ignored at start, so that nohup, and a script's background commands
// (which a shell starts with SIGINT ignored), keep working as users expect.
//
// The handlers only record the signal, and write a byte into the stop
// notice, a pipe that every wait on a child watches. Long loops poll
// StopRequested() (the frame loop does so before every frame) and throw
// Interrupted, so that the ordinary unwinding stops the child processes
// (child_process.h) and removes temporary output. The handlers are
// installed without SA_RESTART, so a system call they interrupt returns
// EINTR at once.
//
// SIGPIPE is ignored, so a dead encoder shows up as EPIPE from write(), and
// SIGXFSZ, so a write past the file-size limit fails with EFBIG instead of
// killing the program with its temporary output left behind. SIGCHLD is set
// to its default (inherited as ignored, it makes waitpid fail), and the
// handled signals are unblocked.
#ifndef MORVANE_HOST_PROCESS_INTERRUPT_H
#define MORVANE_HOST_PROCESS_INTERRUPT_H

#include <csignal>
#include <stdexcept>

namespace morvane::host {

class Interrupted : public std::runtime_error {
  public:
    explicit Interrupted(int signalNumber);
    int signalNumber() const { return signalNumber_; }

  private:
    int signalNumber_;
};

// Installs the handlers for the whole process. Call once, early.
void InstallInterruptHandlers();

// The signal received so far, or 0.
int StopRequested();

// A descriptor that turns readable once a signal has been received, for a
// poll that must not miss one that came just before it; -1 before
// InstallInterruptHandlers.
int StopNoticeFd();

// Throws Interrupted when a signal has been received.
void ThrowIfStopRequested();

// Blocks the signals the host stops on in the calling thread while it
// lives. A thread the host starts is created under one, so that it starts
// with them blocked and they reach the main thread, whose waits are the
// ones that must wake (a system call of its that a signal interrupts
// returns at once); the thread still sees a stop through the stop notice
// its waits watch.
class StopSignalsBlocked {
  public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  private:
    sigset_t before_{};
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PROCESS_INTERRUPT_H
