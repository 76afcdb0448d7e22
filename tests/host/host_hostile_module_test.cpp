// The morvane program with a hostile module, one that tries to escape its
// process: one that leaves a daemon behind (in QueryModule or in Render),
// one that sends SIGKILL to its parent and to the host, one that leaks
// until its memory limit, one that writes control characters before it
// dies. Whatever it does, no process it started outlives the run (even a
// run whose host is killed), no shared memory segment of the run is left,
// the host cannot be signalled, and a breach of the memory limit ends the
// run with one line and exit status 4.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/support/bounded_run.h"
#include "tests/host/support/module_commands.h"
#include "tests/host/support/module_faults.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/shared_memory.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::BoundedResult;
using morvane::testing::ExpectCleanFailure;
using morvane::testing::ModuleCommands;
using morvane::testing::ProcessGone;
using morvane::testing::ProgramOptions;
using morvane::testing::RunBounded;
using morvane::testing::RunningProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::SegmentsMadeBy;
using morvane::testing::TestModule;

constexpr int kModuleError = 4;

// Waits a little for a process that was killed to be gone.
bool GoneSoon(pid_t pid) {
    for (int i = 0; i < 300 && !ProcessGone(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ProcessGone(pid);
}

class HostileModule : public ::testing::Test, protected ModuleCommands {
  protected:
    HostileModule() { options_.environment["MORVANE_TEST_DAEMON_FILE"] = daemons_.string(); }

    // The daemons the module reported, one id a line.
    std::vector<pid_t> Daemons() const {
        std::vector<pid_t> pids;
        std::ifstream list(daemons_);
        for (pid_t pid = 0; list >> pid;) {
            pids.push_back(pid);
        }
        return pids;
    }

    fs::path daemons_ = scratch().path() / "daemons.txt";
    ProgramOptions options_;
};

struct EscapeCase {
    std::string name;
    std::string module;
    std::string command;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileModuleEscape : public HostileModule,
                            public ::testing::WithParamInterface<EscapeCase> {};

// The module works apart from its daemon, so the run succeeds; the daemon
// (which holds the frame's shared memory, attached when it forked) ends with
// it, and so does the memory.
TEST_P(HostileModuleEscape, LeavesNoProcessAndNoSharedMemory) {
    pid_t host = -1;
    const BoundedResult run =
        RunBounded(Command(GetParam().command, TestModule(GetParam().module)), options_,
                   [&](RunningProgram& program) { host = program.pid(); });
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    const std::vector<pid_t> daemons = Daemons();
    ASSERT_FALSE(daemons.empty()) << "the module left no daemon to look for";
    for (const pid_t daemon : daemons) {
        EXPECT_TRUE(GoneSoon(daemon)) << "daemon " << daemon << " outlived the run";
    }
    EXPECT_TRUE(SegmentsMadeBy(host).empty()) << "shared memory of the run left";
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, HostileModuleEscape,
    ::testing::Values(EscapeCase{"QueryModuleRender", "faulty_query_daemon", "render"},
                      EscapeCase{"QueryModuleSnapshot", "faulty_query_daemon", "snapshot"},
                      EscapeCase{"QueryModuleFrames", "faulty_query_daemon", "frames"},
                      EscapeCase{"RenderRender", "faulty_render_daemon", "render"},
                      EscapeCase{"RenderFrames", "faulty_render_daemon", "frames"}),
    [](const ::testing::TestParamInfo<EscapeCase>& param) { return param.param.name; });

// A host killed outright (as the OOM killer would) cannot clean up; its
// module's supervisor, told by the kernel, still ends the daemon, and the
// shared memory goes with the last process that held it.
TEST_F(HostileModule, HostKilledOutrightLeavesNoProcessAndNoSharedMemory) {
    pid_t host = -1;
    const BoundedResult run = RunBounded(
        Command("render", TestModule("faulty_render_daemon"), {"--module-time-limit", "30"}),
        options_, [&](RunningProgram& program) {
            host = program.pid();
            while (Daemons().empty() && !ProcessGone(host)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            kill(host, SIGKILL);
        });
    EXPECT_EQ(run.result.exitStatus, 128 + SIGKILL);
    const std::vector<pid_t> daemons = Daemons();
    ASSERT_EQ(daemons.size(), 1u);
    EXPECT_TRUE(GoneSoon(daemons.front())) << "daemon outlived its killed host";
    for (int i = 0; i < 300 && !SegmentsMadeBy(host).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(SegmentsMadeBy(host).empty()) << "shared memory of the run left";
}

// Whether a process runs the program's module process: the supervisor,
// or the module's process it forked.
bool RunsTheModuleProcess(pid_t pid) {
    std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string words{std::istreambuf_iterator<char>(command),
                            std::istreambuf_iterator<char>()};
    return words.find(std::string("--module-process") + '\0') != std::string::npos;
}

// The module's supervisor: the host's child that runs the module process.
pid_t SupervisorOf(const RunningProgram& program) {
    for (const pid_t child : program.Children()) {
        if (RunsTheModuleProcess(child)) {
            return child;
        }
    }
    return -1;
}

// A supervisor killed outright from outside cannot clean up; the module's
// process dies with it, the host finds its module gone (exit status 4, one
// line), and the daemon, which could not leave the supervisor's process
// group, goes with that group.
TEST_F(HostileModule, SupervisorKilledOutrightLeavesNoProcessAndNoSharedMemory) {
    pid_t host = -1;
    const std::string module = TestModule("faulty_render_daemon");
    const BoundedResult run =
        RunBounded(Command("render", module, {"--module-time-limit", "30"}), options_,
                   [&](RunningProgram& program) {
                       host = program.pid();
                       while (Daemons().empty() && !ProcessGone(host)) {
                           std::this_thread::sleep_for(std::chrono::milliseconds(2));
                       }
                       const pid_t supervisor = SupervisorOf(program);
                       ASSERT_GT(supervisor, 0) << "no supervisor among the host's children";
                       kill(supervisor, SIGKILL);
                   });
    ExpectCleanFailure(run, kModuleError, module, "crashed: killed by signal 9 (Killed)", out(),
                       {});
    const std::vector<pid_t> daemons = Daemons();
    ASSERT_EQ(daemons.size(), 1u);
    EXPECT_TRUE(GoneSoon(daemons.front())) << "daemon outlived its killed supervisor";
    EXPECT_TRUE(SegmentsMadeBy(host).empty()) << "shared memory of the run left";
}

// Every process below `pid` that runs the program's module process.
std::vector<pid_t> ModuleProcessesBelow(pid_t pid) {
    std::vector<pid_t> found;
    for (const pid_t child : morvane::testing::ChildrenOf(pid)) {
        if (RunsTheModuleProcess(child)) {
            found.push_back(child);
        }
        for (const pid_t below : ModuleProcessesBelow(child)) {
            found.push_back(below);
        }
    }
    return found;
}

// The descriptors a process holds.
std::vector<int> DescriptorsOf(pid_t pid) {
    std::vector<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        fds.push_back(std::stoi(entry.path().filename().string()));
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

// A song of a batch, whose parent hands it the folder's descriptor: the
// module's process holds its standard streams and its channel, and no
// descriptor of the host's.
TEST_F(HostileModule, ModuleProcessHoldsNothingButItsChannel) {
    const fs::path waiting = scratch().path() / "waiting";
    const fs::path go = scratch().path() / "go";
    options_.environment["MORVANE_TEST_WAITING"] = waiting.string();
    options_.environment["MORVANE_TEST_GO"] = go.string();
    std::vector<std::vector<int>> held;
    const BoundedResult run =
        RunBounded({MORVANE_PROGRAM, "render", input().string(), "-o", out().string() + "/",
                    "--module", TestModule("faulty_render_wait"), "--size", "64x48", "-q"},
                   options_, [&](RunningProgram& program) {
                       while (!fs::exists(waiting) && !ProcessGone(program.pid())) {
                           std::this_thread::sleep_for(std::chrono::milliseconds(2));
                       }
                       for (const pid_t module : ModuleProcessesBelow(program.pid())) {
                           held.push_back(DescriptorsOf(module));
                       }
                       std::ofstream{go};
                   });
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    // The supervisor and the module's process.
    ASSERT_EQ(held.size(), 2u);
    for (const std::vector<int>& fds : held) {
        EXPECT_TRUE(std::all_of(fds.begin(), fds.end(), [](int fd) { return fd <= 4; }))
            << ::testing::PrintToString(fds);
    }
}

// SIGKILL to the supervisor and to the host fail (EPERM); the module then
// goes on drawing, and the run ends as a run with a good module does.
TEST_F(HostileModule, CannotSignalItsParentOrTheHost) {
    for (const char* command : {"render", "snapshot", "frames"}) {
        SCOPED_TRACE(command);
        const BoundedResult run =
            RunBounded(Command(command, TestModule("faulty_render_signal")), options_);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(ScratchFolder::Entries(out()).size(), 1u);
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

struct MemoryCase {
    std::string name;
    std::string module;
    std::string cause;  // after "Render at frame 3 "
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileModuleMemory : public HostileModule,
                            public ::testing::WithParamInterface<MemoryCase> {};

// 64 MiB a frame from frame 3: the limit of 256 MiB is met within a few
// frames, and the run ends with the limit named: the process tells the
// host when a failed allocation ends it (an uncaught std::bad_alloc, a
// write through the null a failed malloc returned, or the report of
// AddressSanitizer's allocator). A crash of another kind is told as the
// crash it is, however close to the limit the process had come.
TEST_P(HostileModuleMemory, LimitEndsTheRunWithOneLineThatSaysWhy) {
    const std::string module = TestModule(GetParam().module);
    for (const char* command : {"render", "snapshot"}) {
        SCOPED_TRACE(command);
        ExpectCleanFailure(
            RunBounded(Command(command, module, {"--module-memory-limit", "256"}), options_),
            kModuleError, module, GetParam().cause, out(), {});
    }
}

const std::string kLimitMet =
    "ran out of memory: its process reached the limit of 256 MiB (see --module-memory-limit)";

INSTANTIATE_TEST_SUITE_P(
    Leaks, HostileModuleMemory,
    ::testing::Values(MemoryCase{"Malloc", "faulty_render_leak", kLimitMet},
                      MemoryCase{"New", "faulty_render_leak_new", kLimitMet},
                      MemoryCase{"CrashNearTheLimit", "faulty_render_full",
                                 "crashed: killed by signal 11 (Segmentation fault)"}),
    [](const ::testing::TestParamInfo<MemoryCase>& param) { return param.param.name; });

// The same module within a limit it never meets: the default, 2 GiB, is
// met at the thirty-second leaking frame, so a run of twenty frames ends
// well.
TEST_F(HostileModule, LimitIsPerProcessAndMetOnlyByWhatGrows) {
    const BoundedResult run = RunBounded(
        Command("render", TestModule("faulty_render_leak"), {"--fps", "20", "--rate", "20"}),
        options_);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
}

// Control characters in the module's last words reach the terminal
// escaped, in the form the other messages use.
TEST_F(HostileModule, LastMessageIsShownEscaped) {
    const std::string module = TestModule("faulty_render_shout");
    ExpectCleanFailure(RunBounded(Command("render", module), options_), kModuleError, module,
                       "Render at frame 3 crashed: killed by signal 6 (Aborted); its last "
                       "message: cleared\\x1b[2J\\ttab",
                       out(), {});
}

}  // namespace
}  // namespace morvane::host
