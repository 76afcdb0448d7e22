// The morvane program with a faulty module: whatever the module's code
// does (crash, abort, exit, hang, write outside the frame buffer), the run
// ends with one line naming the module, the entry point and the frame, exit
// status 4, nothing of its output left and no process of its own left
// running; SIGINT and SIGTERM stop it even while the module hangs; a module
// path that is no regular file is refused before anything opens it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/support/bounded_run.h"
#include "tests/host/support/module_commands.h"
#include "tests/host/support/module_faults.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::BoundedResult;
using morvane::testing::ExpectCleanFailure;
using morvane::testing::ModuleCommands;
using morvane::testing::ModuleFaultCase;
using morvane::testing::ProcessGone;
using morvane::testing::RunBounded;
using morvane::testing::RunningProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::TestModule;

constexpr int kModuleError = 4;

// Collects the program's children (its module's process, its encoder)
// while it runs.
class ChildWatch {
  public:
    void Watch(RunningProgram& program) {
        while (!ProcessGone(program.pid())) {
            for (const pid_t child : program.Children()) {
                seen_.insert(child);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Every child seen is gone (they may take a moment to be reaped).
    void ExpectAllGone() const {
        for (const pid_t child : seen_) {
            for (int i = 0; i < 200 && !ProcessGone(child); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(ProcessGone(child)) << "child " << child << " still running";
        }
    }
    std::size_t seen() const { return seen_.size(); }

  private:
    std::set<pid_t> seen_;
};

class HostFaultyModule : public ::testing::Test, protected ModuleCommands {};

class HostModuleFault : public HostFaultyModule,
                        public ::testing::WithParamInterface<ModuleFaultCase> {};

// Render and frames name the frame whose call failed. A snapshot draws its
// own frame only; the calls before it are made on a buffer of width and
// height 0, the calls of one frame at a time on the way to the next
// (StartAt), and a fault in one names the frame it leads up to: at 60
// frames a second, call n names frame n + 1. The faults named at frame 0
// here are of the drawing itself (they need pixels), which a snapshot meets
// at its own frame.
std::string CauseFor(const std::string& command, std::string cause) {
    const std::string named = "at frame ";
    const std::size_t at = cause.find(named);
    if (command != "snapshot" || at == std::string::npos) {
        return cause;
    }
    const std::size_t number = at + named.size();
    const std::size_t end = cause.find(' ', number);
    const int frame = std::stoi(cause.substr(number, end - number));
    return cause.replace(number, end - number,
                         std::to_string(frame == 0 ? ModuleCommands::kSnapshotFrame : frame + 1));
}

TEST_P(HostModuleFault, EveryCommandFailsCleanly) {
    for (const char* command : {"render", "snapshot", "frames"}) {
        SCOPED_TRACE(command);
        ChildWatch children;
        const BoundedResult run =
            RunBounded(Command(command, GetParam().module, {"--module-time-limit", "1"}), {},
                       [&](RunningProgram& program) { children.Watch(program); });
        ExpectCleanFailure(run, kModuleError, GetParam().module,
                           CauseFor(command, GetParam().cause), out(), {});
        // The watch looks every few milliseconds, so a module process that
        // crashes as it starts may be gone before the first look; one that
        // hangs is there for the whole limit and must be seen.
        if (GetParam().cause.find(" did not return within ") != std::string::npos) {
            EXPECT_GE(children.seen(), 1u);
        }
        children.ExpectAllGone();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, HostModuleFault,
                         ::testing::ValuesIn(morvane::testing::RunningCodeFaults("1 s")),
                         [](const ::testing::TestParamInfo<ModuleFaultCase>& param) {
                             return param.param.name;
                         });

// While the module never returns from Render, a stop still stops the run at
// once: the wait on the module's process watches for it.
struct StopCase {
    std::string name;
    int signalNumber;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class HostStopDuringHang : public HostFaultyModule,
                           public ::testing::WithParamInterface<StopCase> {};

TEST_P(HostStopDuringHang, RenderStopsAndLeavesNothing) {
    ChildWatch children;
    const auto start = std::chrono::steady_clock::now();
    const BoundedResult run = RunBounded(
        Command("render", TestModule("faulty_render_hang")), {}, [&](RunningProgram& program) {
            // The hang starts at frame 3, a moment after the module's
            // process is there.
            while (program.Children().empty() && !ProcessGone(program.pid())) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(program.pid(), GetParam().signalNumber);
            children.Watch(program);
        });
    // Well within the module's 10 s limit: the stop did it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ExpectCleanFailure(run, 128 + GetParam().signalNumber, "", "stopped by " + GetParam().name,
                       out(), {});
    children.ExpectAllGone();
}

INSTANTIATE_TEST_SUITE_P(Signals, HostStopDuringHang,
                         ::testing::Values(StopCase{"SIGINT", SIGINT},
                                           StopCase{"SIGTERM", SIGTERM}),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                             return param.param.name;
                         });

// `info` loads the module and calls no entry point; a QueryModule that
// never returns is stopped by SIGTERM, or by the time limit.
TEST_F(HostFaultyModule, InfoOnAModuleWhoseQueryModuleHangs) {
    const std::string module = TestModule("faulty_query_hang");
    const BoundedResult stopped =
        RunBounded({MORVANE_PROGRAM, "info", module}, {}, [](RunningProgram& program) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(program.pid(), SIGTERM);
        });
    ExpectCleanFailure(stopped, 128 + SIGTERM, "", "stopped by SIGTERM", out(), {});

    const BoundedResult limited =
        RunBounded({MORVANE_PROGRAM, "info", module, "--module-time-limit", "0.5"}, {});
    ExpectCleanFailure(limited, kModuleError, module, "QueryModule did not return within 0.5 s",
                       out(), {});
}

// A FIFO would block the opening for ever, a device may act on it.
TEST_F(HostFaultyModule, ModulePathThatIsNoRegularFileIsRefused) {
    const fs::path fifo = scratch().path() / "module.svp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& module : {fifo.string(), std::string("/dev/zero")}) {
        ExpectCleanFailure(
            RunBounded({MORVANE_PROGRAM, "info", module}, {}), kModuleError, module,
            module == "/dev/zero" ? "is a device, not a module" : "is a FIFO, not a module", out(),
            {});
        ExpectCleanFailure(RunBounded(Command("render", module), {}), kModuleError, module,
                           "not a module", out(), {});
    }
}

// Entry points that are no code of the module's own are refused.
TEST_F(HostFaultyModule, EntryPointsOutsideTheModulesCodeAreRefused) {
    for (const auto& [fixture, cause] :
         {std::pair{"faulty_data_render", "Render entry point points into data, not code"},
          std::pair{"faulty_foreign_render", "Render entry point points into another library ("}}) {
        const std::string module = TestModule(fixture);
        ExpectCleanFailure(RunBounded({MORVANE_PROGRAM, "info", module}, {}), kModuleError, module,
                           cause, out(), {});
    }
}

}  // namespace
}  // namespace morvane::host
