/*
 * Forks a child to run a function, gathers what it prints through a pipe and records how it ended.
 * The parent reads the pipe until end of file or the deadline, then waits for the exit status
 * under that same deadline, and sends SIGKILL when time runs out. Describe puts the record into
 * words, with the timeout taking precedence over the signal and the signal over the exit code.
 */
#include "tools/validator/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane::validator {
namespace {

// Monotonic time, so a change of the wall clock cannot move the deadline.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

std::string ChildOutcome::Describe(int timeLimitSeconds) const {
    if (timedOut) {
        return "no result after " + std::to_string(timeLimitSeconds) + " s (killed)";
    }
    if (signal != 0) {
        const char* name = sigabbrev_np(signal);
        return std::string("killed by SIG") + (name != nullptr ? name : std::to_string(signal));
    }
    return "exit status " + std::to_string(exitCode);
}

ChildOutcome RunInChild(const std::function<int()>& body, int timeLimitSeconds) {
    ChildOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.output = std::string("pipe: ") + std::strerror(errno);
        return outcome;
    }
    // Empties the stdio buffers before they are copied: otherwise the child's own fflush would
    // send the parent's pending text into the pipe, as if the body had printed it.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.output = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        const int result = body();
        std::fflush(nullptr);
        // _exit: the child must not run the parent's atexit handlers or
        // flush buffers it inherited.
        _exit(result);
    }
    // While the parent holds a write end, read cannot report end of file, even after the child is
    // gone.
    close(fds[1]);

    const double deadline = Now() + timeLimitSeconds;
    bool open = true;
    while (open) {
        const double left = deadline - Now();
        if (left <= 0) {
            kill(pid, SIGKILL);
            outcome.timedOut = true;
            break;
        }
        pollfd readable{fds[0], POLLIN, 0};
        // The added 1 rounds up: with 0.4 ms left the cast gives 0, and a zero timeout would spin
        // instead of sleeping.
        const int ready = poll(&readable, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            char chunk[4096];
            const ssize_t got = read(fds[0], chunk, sizeof chunk);
            if (got > 0) {
                outcome.output.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                open = false;
            }
        }
    }
    close(fds[0]);

    // The pipe closes when the child exits, or earlier if it closes its
    // output itself; bound the wait for its status the same way.
    int status = 0;
    for (;;) {
        // A child already killed is reaped with a blocking wait; otherwise WNOHANG returns at once
        // and the loop sleeps 1 ms between tries.
        const pid_t done = waitpid(pid, &status, outcome.timedOut ? 0 : WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return outcome;
        }
        if (Now() > deadline) {
            kill(pid, SIGKILL);
            outcome.timedOut = true;
        } else {
            usleep(1000);
        }
    }
    if (!outcome.timedOut) {
        if (WIFEXITED(status)) {
            outcome.exited = true;
            outcome.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            outcome.signal = WTERMSIG(status);
        }
    }
    return outcome;
}

}  // namespace morvane::validator
