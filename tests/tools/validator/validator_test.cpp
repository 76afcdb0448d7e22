// The validator's checks fire: each faulty fixture module fails the check
// named for its fault, with the reason's tag, and the well-behaved fixture
// passes every check. The validator runs as a separate program, as in CI.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// Runs the program with the argument vector (no shell) and collects its
// output; kills it after the limit.
ProgramRun RunProgram(const std::vector<std::string>& args, int limitSeconds) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid < 0) {
        // Without a child there is nothing to wait for, and nothing to
        // kill: kill(-1) would signal every process the test may.
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    ProgramRun run;
    const auto deadline = time(nullptr) + limitSeconds;
    for (;;) {
        pollfd readable{fds[0], POLLIN, 0};
        if (poll(&readable, 1, 1000) > 0) {
            char chunk[4096];
            const ssize_t got = read(fds[0], chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            run.output.append(chunk, static_cast<std::size_t>(got));
        }
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            run.output += "\n(validator killed after the time limit)\n";
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string FixturePath(const std::string& fault) {
    return std::string(MORVANE_FIXTURE_DIR) + "/validator_fixture_" + fault + ".svp";
}

// The lines that the validator printed under "FAIL <check>", or "" if the
// check did not fail.
std::string ReasonsOf(const std::string& output, const std::string& check) {
    const std::size_t at = output.find("FAIL " + check + ":");
    if (at == std::string::npos) {
        return "";
    }
    std::size_t end = at;
    for (;;) {
        end = output.find('\n', end);
        if (end == std::string::npos || end + 1 >= output.size() || output[end + 1] != ' ') {
            break;
        }
        ++end;
    }
    return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

struct FaultCase {
    const char* fault;
    const char* check;   // the check that must fail
    const char* reason;  // text that its reasons must contain
    std::vector<std::string> extraArgs;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.fault;
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
    return info.param.fault;
}

class ValidatorCatches : public testing::TestWithParam<FaultCase> {};

TEST_P(ValidatorCatches, FaultyFixtureFailsItsCheck) {
    const FaultCase& c = GetParam();
    std::vector<std::string> args = {MORVANE_VALIDATOR_EXE, "--seed", "1"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    args.push_back(FixturePath(c.fault));
    const ProgramRun run = RunProgram(args, 240);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string reasons = ReasonsOf(run.output, c.check);
    EXPECT_NE(reasons.find(c.reason), std::string::npos)
        << "expected \"" << c.reason << "\" under FAIL " << c.check << "\n"
        << run.output;
    // The validator itself survives whatever the module does.
    EXPECT_NE(run.output.find("checks passed"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ValidatorCatches,
    testing::Values(
        FaultCase{"write_past_rectangle",
                  "render.random_frames",
                  "[fence] 1 word(s) written outside the rectangle",
                  {}},
        FaultCase{"allocate_in_render", "render.random_frames", "[heap] 1 heap allocation(s)", {}},
        FaultCase{"read_past_frame_data",
                  "lifecycle.render_before_open_settings",
                  "[frame-data] fault",
                  {}},
        FaultCase{"start_thread", "lifecycle.every_order", "[threads] 2 threads running", {}},
        FaultCase{"write_file",
                  "lifecycle.every_order",
                  "[files] 'morvane-settings.txt' appeared in the working folder",
                  {}},
        FaultCase{"touch_ini", "settings.file_vanishes", "[ini] the modification time", {}},
        FaultCase{"keep_state_across_reload",
                  "lifecycle.reload_matches_fresh_process",
                  "[reload] after unload and load",
                  {}},
        FaultCase{"crash", "lifecycle.render_before_open_settings", "[crash] memory fault", {}},
        FaultCase{"hang_on_fifo",
                  "settings.fifo",
                  "no result after 3 s",
                  {"--check", "settings.fifo", "--time-limit", "3"}}),
    CaseName);

TEST(ValidatorCatches, WellBehavedFixturePassesEveryCheck) {
    const ProgramRun run =
        RunProgram({MORVANE_VALIDATOR_EXE, "--seed", "1", FixturePath("none")}, 240);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 0 failed"), std::string::npos) << run.output;
}

TEST(ValidatorCatches, CrashInOneCheckLeavesTheOthersToRun) {
    const ProgramRun run = RunProgram(
        {MORVANE_VALIDATOR_EXE, "--seed", "1", "--check", "load", FixturePath("crash")}, 240);
    // The crash fixture fails only on 1x1 buffers, which these checks avoid.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("PASS load.query_module_twice"), std::string::npos) << run.output;
}

TEST(ValidatorCatches, SeedIsPrintedAndReplayed) {
    const ProgramRun first = RunProgram({MORVANE_VALIDATOR_EXE, "--check", "render.random_frames",
                                         FixturePath("write_past_rectangle")},
                                        240);
    const std::size_t at = first.output.find("seed ");
    ASSERT_NE(at, std::string::npos) << first.output;
    const std::string seed = first.output.substr(at + 5, first.output.find(' ', at + 5) - at - 5);
    setenv("MORVANE_VALIDATOR_SEED", seed.c_str(), 1);
    const ProgramRun replay = RunProgram({MORVANE_VALIDATOR_EXE, "--check", "render.random_frames",
                                          FixturePath("write_past_rectangle")},
                                         240);
    unsetenv("MORVANE_VALIDATOR_SEED");
    // The same seed gives the same frames, so the same first failure (the
    // FAIL line itself carries the time taken).
    auto reasonLines = [](const std::string& reasons) {
        return reasons.substr(reasons.find('\n') + 1);
    };
    const std::string firstReasons = reasonLines(ReasonsOf(first.output, "render.random_frames"));
    EXPECT_NE(firstReasons.find("[fence]"), std::string::npos) << first.output;
    EXPECT_EQ(firstReasons, reasonLines(ReasonsOf(replay.output, "render.random_frames")));
    EXPECT_NE(replay.output.find("seed " + seed), std::string::npos) << replay.output;
}

}  // namespace
