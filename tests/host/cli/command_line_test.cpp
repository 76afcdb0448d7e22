// The program's own options: --version, --help-all, what a mistyped
// command gets, and the module's process started by hand.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

using morvane::testing::Lines;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;

TEST(CommandLine, VersionNamesTheProjectVersionAndTheRevision) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "--version"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    // Built from a git checkout (as every test build from a clone is), the
    // line names the commit; from a source archive it ends after the version.
    const std::string revision =
        MORVANE_BUILT_FROM_CHECKOUT ? R"( \(git [0-9a-f]{12}(-dirty)?\))" : "";
    const std::string version =
        std::regex_replace(MORVANE_PROJECT_VERSION, std::regex(R"(\.)"), R"(\.)");
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("morvane " + version + revision)))
        << lines[0];
}

// The module's process is the program started by itself, with its channel
// at descriptor 3; started so by hand, it says so and loads nothing.
TEST(CommandLine, ModuleProcessStartedByHandRefusesToRun) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "--module-process"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(Lines(result.err),
              std::vector<std::string>{"morvane: --module-process: only the program itself starts "
                                       "a module's process"});
    EXPECT_EQ(result.out, "");
}

TEST(CommandLine, HelpAllShowsEveryCommandsOptions) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "--help-all"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    for (const char* expected : {"render", "snapshot", "frames", "info", "demo", "play", "devices",
                                 "--at", "--crf", "--latency", "Exit status:"}) {
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected;
    }
}

struct MistypedCase {
    std::vector<std::string> arguments;
    std::string line;  // the whole of standard error
};

void PrintTo(const MistypedCase& c, std::ostream* out) {
    *out << c.arguments.front();
}

class MistypedCommand : public ::testing::TestWithParam<MistypedCase> {};

TEST_P(MistypedCommand, NamesTheWordAndSuggestsTheNearestCommand) {
    std::vector<std::string> arguments = {MORVANE_PROGRAM};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ProgramResult result = RunProgram(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Words, MistypedCommand,
    ::testing::Values(
        MistypedCase{
            {"rendr", "x"},
            "morvane: rendr: unknown command; did you mean 'render'? (see 'morvane --help')"},
        // After the program's own flags, and before options of the command.
        MistypedCase{{"-h", "snpashot", "--at", "1"},
                     "morvane: snpashot: unknown command; did you mean 'snapshot'? (see 'morvane "
                     "--help')"},
        MistypedCase{{"convert", "a.flac"},
                     "morvane: convert: unknown command (see 'morvane --help')"}));

TEST(CommandLine, NoCommandStillSaysOneIsRequired) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("subcommand is required"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace morvane::host
