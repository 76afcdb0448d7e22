#include "host/process/interrupt.h"

#include <csignal>
#include <cstring>
#include <string>

namespace morvane::host {
namespace {

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void RecordSignal(int signalNumber) {
    receivedSignal = signalNumber;
}

}  // namespace

Interrupted::Interrupted(int signalNumber)
    : std::runtime_error(std::string("stopped by ") +
                         (signalNumber == SIGINT ? "SIGINT" : "SIGTERM")),
      signalNumber_(signalNumber) {}

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked writes return EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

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
