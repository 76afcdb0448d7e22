// Running the morvane program from a test under a time limit, and what
// every failing run must show: one line "morvane: SUBJECT: cause" on
// standard error, the exit status of its kind, and nothing new in the
// output folder (hidden temporary files included).
#ifndef MORVANE_TESTS_HOST_SUPPORT_BOUNDED_RUN_H
#define MORVANE_TESTS_HOST_SUPPORT_BOUNDED_RUN_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"

namespace morvane::testing {

inline constexpr int kRunTimeLimitSeconds = 60;

struct BoundedResult {
    ProgramResult result;
    bool timedOut = false;
};

// Runs the program and kills it if it has not ended within
// kRunTimeLimitSeconds; `during` runs while it is running (to send it a
// signal).
BoundedResult RunBounded(const std::vector<std::string>& arguments, const ProgramOptions& options,
                         const std::function<void(RunningProgram&)>& during = {});

// Expects the run to have failed cleanly: in time, with exitStatus, one
// line starting with "morvane: SUBJECT: " (only "morvane: " for an empty
// subject) and holding cause, and outputFolder holding entriesBefore.
void ExpectCleanFailure(const BoundedResult& run, int exitStatus, const std::string& subject,
                        const std::string& cause, const std::filesystem::path& outputFolder,
                        const std::vector<std::string>& entriesBefore);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_BOUNDED_RUN_H
