// ChildProcess with small shell programs standing in for ffmpeg: how the
// child is started, fed, read, stopped and reaped.
#include "host/process/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

std::vector<std::byte> Bytes(std::size_t count) {
    return std::vector<std::byte>(count, std::byte{7});
}

std::span<const std::byte> BytesOf(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

ChildCommand Shell(const std::string& script, std::vector<ChildPipe> pipes = {}) {
    return ChildCommand{{"sh", "-c", script}, std::move(pipes)};
}

constexpr ChildPipe kInput{STDIN_FILENO, PipeDirection::ToChild};
constexpr ChildPipe kOutput{STDOUT_FILENO, PipeDirection::FromChild};

std::string ReadAll(ChildProcess& child, int childFd) {
    std::string text;
    std::vector<std::byte> buffer(4096);
    for (std::size_t got; (got = child.Read(childFd, buffer)) != 0;) {
        text.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    return text;
}

// Gone, or a zombie waiting for its parent: in either case no longer running.
bool Ended(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        if (!(stat >> pidText >> name >> state) || state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Ignores a signal while it lives, as the host ignores SIGPIPE and SIGXFSZ.
class IgnoredSignal {
  public:
    explicit IgnoredSignal(int signalNumber) : signalNumber_(signalNumber) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(signalNumber_, &ignore, &before_);
    }
    ~IgnoredSignal() { sigaction(signalNumber_, &before_, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

  private:
    int signalNumber_;
    struct sigaction before_ = {};
};

// Runs body in a forked process, so that what it does to the process's
// signals stays there; returns its exit status, or -1 if it did not exit.
int InFork(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ChildProcess, MissingProgramIsENOENT) {
    try {
        ChildProcess child(ChildCommand{{"morvane-no-such-program"}, {}});
        FAIL();
    } catch (const ChildProcessError& error) {
        EXPECT_EQ(error.error(), ENOENT);
        EXPECT_STREQ(error.what(), "not found on PATH");
    }
}

TEST(ChildProcess, FeedsStandardInputAndReadsStandardOutput) {
    ChildProcess child(Shell("wc -c", {kInput, kOutput}));
    ASSERT_TRUE(child.Write(STDIN_FILENO, Bytes(3 << 20)));
    child.Close(STDIN_FILENO);
    EXPECT_EQ(ReadAll(child, STDOUT_FILENO), std::to_string(3 << 20) + "\n");
    EXPECT_TRUE(child.Wait().Succeeded());
}

// The encoder will take the host's audio through a second input.
TEST(ChildProcess, GivesAChildMoreThanOnePipe) {
    ChildProcess child(
        Shell("cat; cat <&3", {kInput, ChildPipe{3, PipeDirection::ToChild}, kOutput}));
    ASSERT_TRUE(child.Write(STDIN_FILENO, BytesOf("on zero, ")));
    child.Close(STDIN_FILENO);
    ASSERT_TRUE(child.Write(3, BytesOf("on three")));
    child.Close(3);
    EXPECT_EQ(ReadAll(child, STDOUT_FILENO), "on zero, on three");
    EXPECT_TRUE(child.Wait().Succeeded());
}

// The pipes' child ends have numbers of their own in the host, some of them
// numbers the child is to see: asked for from the highest down, the first
// ones placed would overwrite later ones in the child, unless the unit keeps
// them apart. Each must arrive where asked, and standard error as well.
TEST(ChildProcess, EveryPipeArrivesAtItsDescriptor) {
    constexpr int kLowest = 3;
    constexpr int kHighest = 9;  // the shell reads no higher descriptor
    std::vector<ChildPipe> pipes = {kOutput};
    for (int fd = kHighest; fd >= kLowest; --fd) {
        pipes.push_back(ChildPipe{fd, PipeDirection::ToChild});
    }
    std::string script;
    std::string expected;
    for (int fd = kLowest; fd <= kHighest; ++fd) {
        script += "cat <&" + std::to_string(fd) + "; ";
        expected += std::to_string(fd) + ";";
    }
    ChildProcess child(Shell(script + "echo 'on two' >&2", pipes));
    for (int fd = kLowest; fd <= kHighest; ++fd) {
        ASSERT_TRUE(child.Write(fd, BytesOf(std::to_string(fd) + ";")));
        child.Close(fd);
    }
    EXPECT_EQ(ReadAll(child, STDOUT_FILENO), expected);
    EXPECT_TRUE(child.Wait().Succeeded());
    EXPECT_EQ(child.LastErrorLine(), "on two");
}

TEST(ChildProcess, StandardInputAndOutputWithoutAPipeAreDevNull) {
    ChildProcess child(
        Shell("[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] && "
              "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ]"));
    EXPECT_TRUE(child.Wait().Succeeded());
}

TEST(ChildProcess, PipeGetsTheCapacityAskedFor) {
    ChildProcess child(
        ChildCommand{{"cat"}, {ChildPipe{STDIN_FILENO, PipeDirection::ToChild, 1 << 20}}});
    EXPECT_GE(child.pipeBytes(STDIN_FILENO), 1 << 20);
    child.Wait();
}

TEST(ChildProcess, RunsInAProcessGroupOfItsOwn) {
    ChildProcess child(ChildCommand{{"sleep", "30"}, {}});
    EXPECT_EQ(getpgid(child.pid()), child.pid());
    EXPECT_NE(getpgid(child.pid()), getpgrp());
}

TEST(ChildProcess, RunsInASessionOfItsOwnWhenAsked) {
    ChildCommand command{{"sleep", "30"}, {}};
    command.ownSession = true;
    ChildProcess child(command);
    EXPECT_EQ(getsid(child.pid()), child.pid());
    EXPECT_EQ(getpgid(child.pid()), child.pid());
}

// A helper the child left running in its group is killed when the child
// ends, before the child is reaped.
TEST(ChildProcess, WhatIsLeftInItsGroupEndsWithIt) {
    ChildProcess child(Shell("sleep 30 >/dev/null & echo $!", {kOutput}));
    const pid_t helper = std::stoi(ReadAll(child, STDOUT_FILENO));
    EXPECT_TRUE(child.Wait().Succeeded());
    EXPECT_TRUE(Ended(helper)) << "the child's helper " << helper << " outlived it";
}

// Standard error through a pipe: read as it comes, and the error lines
// still told from what was read.
TEST(ChildProcess, StandardErrorThroughAPipe) {
    ChildProcess child(Shell("echo first >&2; echo middle >&2; echo last >&2; exit 2",
                             {ChildPipe{STDERR_FILENO, PipeDirection::FromChild}}));
    EXPECT_EQ(ReadAll(child, STDERR_FILENO), "first\nmiddle\nlast\n");
    EXPECT_FALSE(child.Wait().Succeeded());
    EXPECT_EQ(child.FirstErrorLine(), "first");
    EXPECT_EQ(child.LastErrorLine(), "last");
}

TEST(ChildProcess, StandardErrorIsNoPipeToTheChild) {
    EXPECT_THROW(ChildProcess(Shell("true", {ChildPipe{STDERR_FILENO, PipeDirection::ToChild}})),
                 std::invalid_argument);
}

// The paths a child is handed are shown in its error lines by the names
// they stand for.
TEST(ChildProcess, ErrorLinesShowThePathsItWasHandedByTheirNames) {
    const ChildAccess access{{}, {{"/proc/self/fd/12", "videos/out.mp4"}}};
    for (const std::vector<ChildPipe>& pipes :
         {std::vector<ChildPipe>{}, {ChildPipe{STDERR_FILENO, PipeDirection::FromChild}}}) {
        ChildProcess child(Shell("echo 'Error opening file:/proc/self/fd/12: denied' >&2; "
                                 "echo '/proc/self/fd/12: No space left on device' >&2",
                                 pipes),
                           access);
        if (!pipes.empty()) {
            ReadAll(child, STDERR_FILENO);
        }
        child.Wait();
        EXPECT_EQ(child.FirstErrorLine(), "Error opening videos/out.mp4: denied");
        EXPECT_EQ(child.LastErrorLine(), "videos/out.mp4: No space left on device");
    }
}

struct ExitCase {
    std::string script;
    bool succeeded;
    bool killed;
    std::string described;
};

class ChildExits : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ChildExits, AreTold) {
    ChildProcess child(Shell(GetParam().script));
    const ChildExit exit = child.Wait();
    EXPECT_EQ(exit.Succeeded(), GetParam().succeeded);
    EXPECT_EQ(exit.Killed(), GetParam().killed);
    EXPECT_EQ(exit.Describe("prog"), GetParam().described);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ChildExits,
    ::testing::Values(ExitCase{"exit 0", true, false, "prog exited with status 0"},
                      ExitCase{"exit 3", false, false, "prog exited with status 3"},
                      ExitCase{"kill -9 $$", false, true, "prog was killed by signal 9 (Killed)"}));

// One line each, its other bytes as written: the message that prints it
// escapes them.
TEST(ChildProcess, FirstAndLastErrorLinesAreOneLineOfText) {
    ChildProcess child(
        Shell("printf '\\n first\\bcause\\nmiddle\\nsecond\\tline\\033[2J\\r\\n\\n' >&2"));
    child.Wait();
    EXPECT_EQ(child.FirstErrorLine(), "first\bcause");
    EXPECT_EQ(child.LastErrorLine(), "second\tline\x1b[2J");
}

TEST(ChildProcess, LastErrorLineIsBounded) {
    ChildProcess child(Shell("head -c 100000 /dev/zero | tr '\\0' x >&2"));
    child.Wait();
    EXPECT_EQ(child.LastErrorLine(), std::string(ChildProcess::kMaxErrorLine, 'x'));
    EXPECT_EQ(child.FirstErrorLine(), std::string(ChildProcess::kMaxErrorLine, 'x'));
}

TEST(ChildProcess, NoErrorLineWhenNothingWasLogged) {
    ChildProcess child(Shell("exit 1"));
    child.Wait();
    EXPECT_EQ(child.LastErrorLine(), "");
    EXPECT_EQ(child.FirstErrorLine(), "");
}

// The host ignores SIGPIPE and SIGXFSZ; the child must get the defaults
// back, so that an encoder writing past the file-size limit dies instead
// of exiting 0.
TEST(ChildProcess, ChildGetsTheDefaultSignalDispositions) {
    std::optional<IgnoredSignal> ignored(std::in_place, SIGXFSZ);
    ChildProcess child(Shell("kill -XFSZ $$; exit 0"));
    ignored.reset();
    const ChildExit exit = child.Wait();
    EXPECT_TRUE(exit.Killed()) << exit.Describe("sh");
}

TEST(ChildProcess, ChildThatStopsReadingFailsTheWriteNotTheHost) {
    // "true" exits at once; the host must see EPIPE, not die of SIGPIPE.
    const IgnoredSignal ignored(SIGPIPE);
    ChildProcess child(ChildCommand{{"true"}, {kInput}});
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i) {
        refused = !child.Write(STDIN_FILENO, Bytes(1 << 20));
    }
    EXPECT_TRUE(refused) << "writes to a program that has exited succeeded";
    EXPECT_TRUE(child.Wait().Succeeded());
}

TEST(ChildProcess, DestroyingARunningChildKillsItsGroupAndReapsIt) {
    pid_t child = 0;
    pid_t helper = 0;
    {
        ChildProcess process(Shell("sleep 30 & echo $!; wait", {kOutput}));
        child = process.pid();
        std::string line;
        std::vector<std::byte> buffer(64);
        while (line.find('\n') == std::string::npos) {
            const std::size_t got = process.Read(STDOUT_FILENO, buffer);
            ASSERT_GT(got, 0u);
            line.append(reinterpret_cast<const char*>(buffer.data()), got);
        }
        helper = std::stoi(line);
    }
    EXPECT_EQ(kill(child, 0), -1) << "the child is still there, or a zombie";
    EXPECT_TRUE(Ended(helper)) << "the child's own child " << helper << " still runs";
}

// With SIGCHLD ignored the system reaps children itself and waitpid
// fails: the child's fate is unknown, which must not pass for success.
TEST(ChildProcess, FailedWaitIsAFailure) {
    const IgnoredSignal ignored(SIGCHLD);
    ChildProcess child(ChildCommand{{"true"}, {}});
    try {
        child.Wait();
        ADD_FAILURE() << "a failed wait passed";
    } catch (const ChildProcessError& error) {
        EXPECT_EQ(error.error(), ECHILD);
    }
}

// The child itself sends the host SIGINT, as a Ctrl-C at the terminal
// would, while the host waits for it; the host kills it rather than wait
// the 30 s, and reports the interrupt, not the child's death.
TEST(ChildProcess, StopWhileWaitingKillsTheChildAndThrowsInterrupted) {
    EXPECT_EQ(InFork([] {
                  InstallInterruptHandlers();
                  ChildProcess child(Shell("sleep 0.1; kill -INT $PPID; exec sleep 30"));
                  const pid_t pid = child.pid();
                  try {
                      child.Wait();
                      return 1;
                  } catch (const Interrupted& stop) {
                      return stop.signalNumber() == SIGINT && kill(pid, 0) == -1 ? 0 : 2;
                  }
              }),
              0);
}

TEST(ChildProcess, StopWhileReadingThrowsInterrupted) {
    EXPECT_EQ(
        InFork([] {
            InstallInterruptHandlers();
            ChildProcess child(Shell("sleep 0.1; kill -TERM $PPID; exec sleep 30", {kOutput}));
            std::vector<std::byte> buffer(16);
            try {
                child.Read(STDOUT_FILENO, buffer);
                return 1;
            } catch (const Interrupted& stop) {
                return stop.signalNumber() == SIGTERM ? 0 : 2;
            }
        }),
        0);
}

// A signal that came before the host reached the read must not wait for
// the child's next output, which may never come.
TEST(ChildProcess, StopRequestedBeforeAReadIsNotMissed) {
    EXPECT_EQ(InFork([] {
                  InstallInterruptHandlers();
                  ChildProcess child(Shell("exec sleep 30", {kOutput}));
                  raise(SIGINT);
                  std::vector<std::byte> buffer(16);
                  try {
                      child.Read(STDOUT_FILENO, buffer);
                      return 1;
                  } catch (const Interrupted&) {
                      return 0;
                  }
              }),
              0);
}

}  // namespace
}  // namespace morvane::host
