#include "host/output/interrupt.h"

#include <csignal>
#include <cstring>
#include <string>

namespace morvane::host {
namespace {

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void RecordSignal(int signalNumber) {
    receivedSignal = signalNumber;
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
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked writes return EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A hang-up (the terminal closed) stops a run like Ctrl-C, unless the
    // program was started to outlive its terminal (nohup), which leaves
    // SIGHUP ignored: then it stays ignored and the run goes on.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A write past the file-size limit (RLIMIT_FSIZE) then fails with EFBIG
    // and takes the ordinary error path, which removes the temporary
    // output, instead of killing the program and leaving it behind.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int StopRequested() {
    return receivedSignal;
}

void ThrowIfStopRequested() {
    if (const int signalNumber = receivedSignal; signalNumber != 0) {
        throw Interrupted(signalNumber);
    }
}

}  // namespace morvane::host
