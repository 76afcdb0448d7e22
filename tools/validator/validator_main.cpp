// morvane_validator: checks that a module with the Morvane.svp interface
// never harms its host. Usage:
//
//   morvane_validator [--seed N] [--check NAME]... [--list] [--time-limit S] MODULE
//
// Runs every named check (or those given with --check, by full name or by
// group) in a child process of its own, in a fresh temporary working
// folder, and prints PASS or FAIL per check with the reasons. The seed is
// printed first; --seed N or MORVANE_VALIDATOR_SEED=N replays a run. Exit
// status 0 when every check passed, 1 when one failed, 2 on a usage error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tools/validator/checks.h"
#include "tools/validator/child_process.h"
#include "tools/validator/probes.h"

namespace {

using namespace morvane::validator;

struct Options {
    std::string module;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    std::vector<std::string> selected;
    bool list = false;
    int timeLimitSeconds = 120;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: morvane_validator [--seed N] [--check NAME]... [--list] "
                 "[--time-limit SECONDS] MODULE\n");
    return 2;
}

bool ParseNumber(const char* text, std::uint64_t* out) {
    char* end = nullptr;
    *out = std::strtoull(text, &end, 0);
    return end != text && *end == '\0';
}

bool Selected(const Options& options, const Check& check) {
    if (options.selected.empty()) {
        return true;
    }
    for (const std::string& name : options.selected) {
        if (name == check.FullName() || name == check.group) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], &options.seed)) {
                return Usage();
            }
            options.seedGiven = true;
        } else if (arg == "--check" && i + 1 < argc) {
            options.selected.push_back(argv[++i]);
        } else if (arg == "--time-limit" && i + 1 < argc) {
            options.timeLimitSeconds = std::atoi(argv[++i]);
        } else if (arg == "--list") {
            options.list = true;
        } else if (!arg.empty() && arg[0] != '-' && options.module.empty()) {
            options.module = arg;
        } else {
            return Usage();
        }
    }
    const std::vector<Check> checks = AllChecks();
    if (options.list) {
        for (const Check& check : checks) {
            std::printf("%-40s %s\n", check.FullName().c_str(), check.summary.c_str());
        }
        return 0;
    }
    if (options.module.empty()) {
        return Usage();
    }
    // Each check runs in a folder of its own, so a relative path would not
    // name the same file there.
    options.module = std::filesystem::absolute(options.module).string();
    if (!options.seedGiven) {
        if (const char* env = std::getenv("MORVANE_VALIDATOR_SEED"); env != nullptr && *env) {
            if (!ParseNumber(env, &options.seed)) {
                return Usage();
            }
        } else {
            options.seed = std::random_device{}();
        }
    }
    std::printf("morvane_validator: seed %llu (replay with --seed %llu)\n",
                static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(options.seed));
    std::printf("morvane_validator: module %s\n", options.module.c_str());

    int passed = 0;
    int failed = 0;
    for (const Check& check : checks) {
        if (!Selected(options, check)) {
            continue;
        }
        const std::string work = MakeTempFolder("morvane-validator-work-");
        const std::string ini = MakeTempFolder("morvane-validator-ini-");
        const auto started = std::chrono::steady_clock::now();
        const ChildOutcome outcome = RunInChild(
            [&]() {
                if (chdir(work.c_str()) != 0) {
                    std::printf("  [setup] cannot enter %s\n", work.c_str());
                    return 1;
                }
                InstallFaultHandler();
                Session session({options.module, work, ini},
                                CheckSeed(options.seed, check.FullName()));
                check.run(session);
                session.Finish();
                return session.failures() == 0 ? 0 : 1;
            },
            options.timeLimitSeconds);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        RemoveTree(work);
        RemoveTree(ini);
        if (outcome.Succeeded()) {
            ++passed;
            std::printf("PASS %s (%.2f s)\n", check.FullName().c_str(), seconds);
        } else {
            ++failed;
            std::printf("FAIL %s: %s (%.2f s)\n", check.FullName().c_str(),
                        outcome.Describe(options.timeLimitSeconds).c_str(), seconds);
        }
        std::fputs(outcome.output.c_str(), stdout);
        std::fflush(stdout);
    }
    if (passed + failed == 0) {
        std::fprintf(stderr, "morvane_validator: no check matches the names given\n");
        return 2;
    }
    std::printf("morvane_validator: %d checks passed, %d failed; seed %llu\n", passed, failed,
                static_cast<unsigned long long>(options.seed));
    return failed == 0 ? 0 : 1;
}
