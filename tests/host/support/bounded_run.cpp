#include "tests/host/support/bounded_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvane::testing {

BoundedResult RunBounded(const std::vector<std::string>& arguments, const ProgramOptions& options,
                         const std::function<void(RunningProgram&)>& during) {
    RunningProgram program(arguments, options);
    // The watchdog kills the program by the id it had at its start, and
    // the program is reaped only once the watchdog has stopped: until then
    // that id cannot pass to another process. (Once reaped, the program's
    // id in RunningProgram is -1, and kill(-1) would signal every process
    // the test may, all of a root's machine.)
    const pid_t pid = program.pid();
    std::atomic<bool> finished{false};
    std::atomic<bool> timedOut{false};
    std::thread watchdog([&finished, &timedOut, pid] {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeLimitSeconds);
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!finished) {
            timedOut = true;
            kill(pid, SIGKILL);
        }
    });
    if (during) {
        during(program);
    }
    program.AwaitEnd();
    finished = true;
    watchdog.join();
    BoundedResult bounded;
    bounded.result = program.Wait();
    bounded.timedOut = timedOut;
    return bounded;
}

void ExpectCleanFailure(const BoundedResult& run, int exitStatus, const std::string& subject,
                        const std::string& cause, const std::filesystem::path& outputFolder,
                        const std::vector<std::string>& entriesBefore) {
    EXPECT_FALSE(run.timedOut) << "still running after " << kRunTimeLimitSeconds << " s";
    EXPECT_EQ(run.result.exitStatus, exitStatus) << run.result.err;
    const std::vector<std::string> lines = Lines(run.result.err);
    // Fatal because the checks below read lines[0]; it ends this function, not the calling test.
    ASSERT_EQ(lines.size(), 1u) << "standard error:\n" << run.result.err;
    const std::string prefix = subject.empty() ? "morvane: " : "morvane: " + subject + ": ";
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(cause), std::string::npos) << lines[0];
    // Entries gives sorted names, so entriesBefore must be sorted too.
    EXPECT_EQ(ScratchFolder::Entries(outputFolder), entriesBefore) << "output left behind";
}

}  // namespace morvane::testing
