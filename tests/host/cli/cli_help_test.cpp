// Every command's --help gives each option one default: the one CLI11
// shows after the type ("--size TEXT=1280x720") or one the description
// states ("(default: ...)"), never both.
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

// The option entries of a help text: a line that starts an option (two
// spaces, then a dash) with the lines that continue its description.
std::vector<std::string> OptionEntries(const std::string& help) {
    std::vector<std::string> entries;
    for (const std::string& line : Lines(help)) {
        if (line.rfind("  -", 0) == 0) {
            entries.push_back(line);
        } else if (!entries.empty() && line.rfind("          ", 0) == 0) {
            entries.back() += " " + line;
        }
    }
    return entries;
}

class CommandHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(CommandHelp, ShowsOneDefaultPerOption) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, GetParam(), "--help"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> entries = OptionEntries(result.out);
    ASSERT_GT(entries.size(), 1u) << result.out;
    // CLI11 writes the default right after the type: "INT=60", "[1 - 240]=60", "{a,b}=a".
    const std::regex shownDefault("[A-Z\\]}]=\\S");
    const std::regex statedDefault("\\(default\\b");
    for (const std::string& entry : entries) {
        const auto count =
            std::distance(std::sregex_iterator(entry.begin(), entry.end(), shownDefault),
                          std::sregex_iterator()) +
            std::distance(std::sregex_iterator(entry.begin(), entry.end(), statedDefault),
                          std::sregex_iterator());
        EXPECT_LE(count, 1) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandHelp,
                         ::testing::Values("render", "snapshot", "frames", "demo", "play"));

TEST(CommandHelp, PlayRateDefaultsToTheDisplay) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "play", "--help"});
    for (const std::string& entry : OptionEntries(result.out)) {
        if (entry.rfind("  --fps", 0) == 0) {
            EXPECT_NE(entry.find("(default: the display's refresh"), std::string::npos) << entry;
            EXPECT_EQ(entry.find("=60"), std::string::npos) << entry;
            return;
        }
    }
    ADD_FAILURE() << "no --fps in\n" << result.out;
}

}  // namespace
}  // namespace morvane::host
