// The "did you mean" hint for a mistyped command.
#include "host/cli/command_suggestion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::host {
namespace {

const std::vector<std::string> kCommands = {"render", "snapshot", "frames", "info",
                                            "demo",   "play",     "devices"};

struct SuggestionCase {
    std::string word;
    std::string expected;  // empty: no suggestion
};

void PrintTo(const SuggestionCase& c, std::ostream* out) {
    *out << "'" << c.word << "'";
}

class NearestCommand : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(NearestCommand, SuggestsTheIntendedCommandOrNone) {
    EXPECT_EQ(SuggestedCommand(GetParam().word, kCommands), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Words, NearestCommand,
                         ::testing::Values(SuggestionCase{"rendr", "render"},  // a letter left out
                                           SuggestionCase{"rennder", "render"},     // one too many
                                           SuggestionCase{"snpashot", "snapshot"},  // two swapped
                                           SuggestionCase{"plya", "play"},  // swapped, short word
                                           SuggestionCase{"Render", "render"},  // a capital
                                           SuggestionCase{"snap", "snapshot"},  // the only prefix
                                           SuggestionCase{"d", ""},  // prefix of two commands
                                           SuggestionCase{"inf", "info"},
                                           SuggestionCase{"xyz", ""},    // near nothing
                                           SuggestionCase{"rdnre", ""},  // too many edits
                                           SuggestionCase{"", ""}));

}  // namespace
}  // namespace morvane::host
