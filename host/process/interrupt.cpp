#include "host/process/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace morvane::host {
namespace {

// Set by the handler on whichever thread the signal reaches, read by every
// thread's waits: an atomic, lock-free so that the handler may set it.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The self-pipe: the handler writes a byte into it, so that a poll that
// watches its read end wakes for a signal that came before the poll began.
std::array<int, 2> stopPipe{-1, -1};

extern "C" void RecordSignal(int signalNumber) {
    const int savedErrno = errno;
    receivedSignal.store(signalNumber);
    if (stopPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(stopPipe[1], "!", 1);
    }
    errno = savedErrno;
}

const char* SignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

Interrupted::Interrupted(int signalNumber)
    : std::runtime_error(std::string("stopped by ") + SignalName(signalNumber)),
      signalNumber_(signalNumber) {}

void InstallInterruptHandlers() {
    if (stopPipe[0] < 0 && ::pipe2(stopPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        stopPipe = {-1, -1};  // a stop then still interrupts, if less promptly
    }
    struct sigaction action = {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked writes return EINTR
    sigaction(SIGTERM, &action, nullptr);
    // Ctrl-C and a hang-up stop a run, unless the program was started to be
    // immune to them: nohup leaves SIGHUP ignored, and a shell without job
    // control starts a background command with SIGINT ignored, so that the
    // terminal's Ctrl-C ends the script but not what it left running. An
    // inherited ignore of either stays. SIGTERM, the way a user or a system
    // asks any program to stop, is always handled: an ignored SIGTERM
    // would leave only SIGKILL, which leaves temporary output behind.
    for (const int signalNumber : {SIGINT, SIGHUP}) {
        struct sigaction inherited = {};
        if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
            sigaction(signalNumber, &action, nullptr);
        }
    }

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A write past the file-size limit (RLIMIT_FSIZE) then fails with EFBIG
    // and takes the ordinary error path, which removes the temporary
    // output, instead of killing the program and leaving it behind.
    sigaction(SIGXFSZ, &ignore, nullptr);

    // Inherited as ignored, SIGCHLD has the system reap every child at once,
    // and waitpid can then never tell how the encoder ended.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGCHLD, &byDefault, nullptr);
    // A signal mask is inherited too; blocked, a stop would never arrive.
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
        sigaddset(&handled, signalNumber);
    }
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

int StopNoticeFd() {
    return stopPipe[0];
}

int StopRequested() {
    return receivedSignal.load();
}

void ThrowIfStopRequested() {
    if (const int signalNumber = receivedSignal.load(); signalNumber != 0) {
        throw Interrupted(signalNumber);
    }
}

StopSignalsBlocked::StopSignalsBlocked() {
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stopping, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &stopping, &before_);
}

StopSignalsBlocked::~StopSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace morvane::host
