/*
 * Runs the program while a second thread watches the clock, then checks what a failed run left
 * behind. The watchdog sleeps in short steps until it sees the finished flag or reaches the
 * deadline, where it kills the process so that the blocking wait can return. The failure check
 * reads the time-out flag, exit status and error text from that one result.
 */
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
    std::atomic<bool> finished{false};
    std::atomic<bool> timedOut{false};
    std::thread watchdog([&] {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeLimitSeconds);
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!finished) {
            timedOut = true;
            kill(program.pid(), SIGKILL);
        }
    });
    if (during) {
        during(program);
    }
    BoundedResult bounded;
    // A kill by the watchdog shows here as status 128 + 9 = 137, like any other SIGKILL; timedOut
    // tells them apart.
    bounded.result = program.Wait();
    finished = true;
    watchdog.join();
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
