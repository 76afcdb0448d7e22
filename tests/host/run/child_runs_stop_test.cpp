// A run of child processes stopped at the moment it has waited for a child
// signals no process but its children. The stop is made in a PID namespace
// of its own, beside a sentinel process that blocks every signal and then
// tells which it got: a stop that signalled every process it may
// (kill(-1), as the id of a child already waited for would) reaches only
// the sentinel there, never the machine's processes. Where no namespace
// can be made the test is skipped, and says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

extern char** environ;

namespace morvane::testing {
namespace {

// How a process ended, in words.
std::string Ending(int status) {
    if (WIFEXITED(status)) {
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                               : "stopped";
}

struct NamespaceRun {
    bool made = false;
    std::string text;  // why no namespace was made, or what the body found
};

// Runs body as the first process of a new PID namespace: made as root, or
// where the system lets users make them, in a user namespace of its own.
NamespaceRun InNewPidNamespace(const std::function<std::string()>& body) {
    std::array<int, 2> report{};
    if (::pipe2(report.data(), O_CLOEXEC) != 0) {
        return {false, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(report[0]);
        std::string text = "R";
        if (::unshare(CLONE_NEWPID) != 0) {
            const std::string asIs = std::strerror(errno);
            if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
                text = "Sno PID namespace can be made here (as this user: " + asIs +
                       "; in a user namespace of its own: " + std::strerror(errno) + ")";
            }
        }
        if (text == "R") {
            // The namespace's first process: its init.
            const pid_t first = ::fork();
            if (first == 0) {
                std::string found = "R";
                found += body();
                const bool told = ::write(report[1], found.data(), found.size()) ==
                                  static_cast<ssize_t>(found.size());
                ::_exit(told ? 0 : 1);
            }
            int status = 0;
            ::waitpid(first, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
        const bool told =
            ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(report[1]);
    std::string said;
    std::array<char, 512> chunk{};
    for (ssize_t got = 0; (got = ::read(report[0], chunk.data(), chunk.size())) > 0;) {
        said.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    if (outer < 0 || ::waitpid(outer, &status, 0) != outer) {
        return {true, "the namespace's process could not be started or waited for"};
    }
    if (said.empty()) {
        return {true, "the namespace's process " + Ending(status) + " without a word"};
    }
    return {said[0] == 'R', said.substr(1)};
}

// In the namespace: the sentinel, then the stopped run beside it; what went
// wrong, or nothing.
std::string StopBesideASentinel() {
    std::array<int, 2> ready{};
    std::array<int, 2> told{};
    if (::pipe2(ready.data(), O_CLOEXEC) != 0 || ::pipe2(told.data(), O_CLOEXEC) != 0) {
        return std::string("pipe: ") + std::strerror(errno);
    }
    const pid_t sentinel = ::fork();
    if (sentinel == 0) {
        // Blocked, a signal stays pending, for sigpending to see; only
        // SIGKILL and SIGSTOP cannot be blocked, and SIGKILL shows as the
        // sentinel's death.
        sigset_t every;
        sigfillset(&every);
        ::sigprocmask(SIG_BLOCK, &every, nullptr);
        char byte = 'r';
        ::close(ready[0]);
        ::close(told[1]);
        const bool started = ::write(ready[1], &byte, 1) == 1;
        ::close(ready[1]);
        while (::read(told[0], &byte, 1) > 0) {
        }
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
            if (sigismember(&pending, signalNumber) == 1) {
                ::_exit(signalNumber);
            }
        }
        ::_exit(started ? 0 : 100);
    }
    ::close(ready[1]);
    ::close(told[0]);
    char byte = 0;
    if (sentinel < 0 || ::read(ready[0], &byte, 1) != 1) {
        return "the sentinel did not start";
    }

    std::string found;
    char program[] = MORVANE_CHILD_RUNS_STAND_IN;
    char* arguments[] = {program, nullptr};
    pid_t standIn = -1;
    if (const int error = ::posix_spawn(&standIn, program, nullptr, nullptr, arguments, environ);
        error != 0) {
        found = std::string("cannot start the stand-in: ") + std::strerror(error);
    } else {
        int status = 0;
        ::waitpid(standIn, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            found = "the stopped run " + Ending(status) + " (0: it ended in the stop)";
        }
    }

    ::close(told[1]);
    int status = 0;
    ::waitpid(sentinel, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (!found.empty()) {
            found += "; ";
        }
        found += "the sentinel " + Ending(status) + " (a status below 65: the signal it got)";
    }
    return found;
}

TEST(ChildRunsStop, AtTheMomentAChildWasWaitedForSignalsNoOtherProcess) {
    const NamespaceRun run = InNewPidNamespace(StopBesideASentinel);
    if (!run.made) {
        GTEST_SKIP() << run.text;
    }
    EXPECT_EQ(run.text, "");
}

}  // namespace
}  // namespace morvane::testing
