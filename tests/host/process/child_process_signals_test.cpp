// Which processes ChildProcess signals: its child, or the process group
// the child leads, and nothing at all once the child has been reaped (its
// id is then -1, and kill(-1) signals every process the caller may, all of
// a root's machine).
//
// Every kill(2) of this test program goes through the stand-in below, the
// ChildProcess code linked into it included: it notes each call and makes
// it, but for the ids that name init or many processes at once (1, 0, -1),
// which it refuses, so that a fault in the code under test fails the test
// and cannot reach another process.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/process/child_process.h"
#include "host/process/interrupt.h"

namespace {

struct Signalled {
    pid_t target = 0;
    int signalNumber = 0;
    bool operator==(const Signalled&) const = default;
};

// Prints a call as "kill(-1, 15)".
std::ostream& operator<<(std::ostream& out, const Signalled& call) {
    return out << "kill(" << call.target << ", " << call.signalNumber << ")";
}

std::vector<Signalled>& Calls() {
    static std::vector<Signalled> calls;
    return calls;
}

}  // namespace

extern "C" int kill(pid_t target, int signalNumber) noexcept {
    Calls().push_back({target, signalNumber});
    if (target >= -1 && target <= 1) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_kill, target, signalNumber));
}

namespace morvane::host {
namespace {

ChildCommand Shell(const std::string& script) {
    return ChildCommand{{"sh", "-c", script}, {}};
}

// The calls made from `from` on, each to the child or its group.
std::vector<Signalled> CallsSince(std::size_t from) {
    return {Calls().begin() + static_cast<std::ptrdiff_t>(from), Calls().end()};
}

void ExpectOnlyTheChild(const std::vector<Signalled>& calls, pid_t child) {
    ASSERT_GT(child, 1);
    for (const Signalled& call : calls) {
        EXPECT_TRUE(call.target == child || call.target == -child)
            << call << " for the child " << child;
    }
}

// What is asked of a child once it has been reaped, and of the object that
// held it.
void AfterTheEnd(const std::function<void(ChildProcess&)>& end, const ChildCommand& command) {
    const std::size_t start = Calls().size();
    pid_t child = -1;
    std::size_t reaped = 0;
    {
        ChildProcess process(command);
        child = process.pid();
        end(process);
        ASSERT_EQ(process.pid(), -1) << "the child was not reaped";
        reaped = Calls().size();
        process.Terminate();
    }
    ExpectOnlyTheChild(CallsSince(start), child);
    EXPECT_EQ(CallsSince(reaped), std::vector<Signalled>{}) << "signals after the child's end";
}

TEST(ChildProcessSignals, NoneAfterAWait) {
    AfterTheEnd([](ChildProcess& process) { EXPECT_TRUE(process.Wait().Succeeded()); },
                ChildCommand{{"true"}, {}});
}

TEST(ChildProcessSignals, NoneAfterAKill) {
    const std::size_t start = Calls().size();
    pid_t child = -1;
    AfterTheEnd(
        [&child](ChildProcess& process) {
            child = process.pid();
            EXPECT_TRUE(process.Kill().Killed());
        },
        Shell("exec sleep 30"));
    // The stand-in saw the kill: the calls above were all the test's.
    EXPECT_EQ(CallsSince(start), (std::vector<Signalled>{{-child, SIGKILL}}));
}

// With SIGCHLD ignored the system reaps the child itself: the wait fails,
// and the object has no child left.
TEST(ChildProcessSignals, NoneAfterAFailedWait) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    sigaction(SIGCHLD, &ignore, &before);
    AfterTheEnd([](ChildProcess& process) { EXPECT_THROW(process.Wait(), ChildProcessError); },
                ChildCommand{{"true"}, {}});
    sigaction(SIGCHLD, &before, nullptr);
}

TEST(ChildProcessSignals, TerminateAsksTheChildAlone) {
    const std::size_t start = Calls().size();
    ChildProcess process(Shell("exec sleep 30"));
    const pid_t child = process.pid();
    process.Terminate();
    const ChildExit exit = process.Wait();
    EXPECT_TRUE(exit.Killed()) << exit.Describe("sleep");
    const std::vector<Signalled> calls = CallsSince(start);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (Signalled{child, SIGTERM}));
    ExpectOnlyTheChild(calls, child);
}

// Given a stop grace, a running child is asked first, then its group killed.
TEST(ChildProcessSignals, DestroyingARunningChildWithAStopGrace) {
    const std::size_t start = Calls().size();
    pid_t child = -1;
    {
        ChildCommand command = Shell("exec sleep 30");
        command.stopGrace = std::chrono::seconds(10);
        ChildProcess process(command);
        child = process.pid();
    }
    EXPECT_EQ(CallsSince(start), (std::vector<Signalled>{{child, SIGTERM}, {-child, SIGKILL}}));
}

// A stop requested while the host waits for its child: the child's group
// is killed and the child reaped, in a process of its own so that the
// interrupt handlers stay there; its exit status tells what it saw.
TEST(ChildProcessSignals, NoneAfterAStopDuringAWait) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        InstallInterruptHandlers();
        const std::size_t start = Calls().size();
        ChildProcess process(Shell("sleep 0.1; kill -INT $PPID; exec sleep 30"));
        const pid_t child = process.pid();
        bool interrupted = false;
        try {
            process.Wait();
        } catch (const Interrupted&) {
            interrupted = true;
        }
        const std::size_t reaped = Calls().size();
        process.Terminate();
        bool onlyTheChild = Calls().size() == reaped;
        for (const Signalled& call : CallsSince(start)) {
            onlyTheChild = onlyTheChild && (call.target == child || call.target == -child);
        }
        _exit(!interrupted ? 1 : !onlyTheChild ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the stop was not seen; 2: a signal to another process than the child";
}

}  // namespace
}  // namespace morvane::host
