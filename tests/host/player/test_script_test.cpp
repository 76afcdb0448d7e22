/*
 * Checks that ReadTestScript turns a text file into a list of timed actions and rejects malformed
 * lines. The fixture writes each script into a temporary folder of its own. One test reads a valid
 * script and compares the actions in file order; the parameterised one puts a single bad line
 * after a good one and examines the HostError that comes back.
 */
#include "host/player/test_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>

#include <csignal>
#include <fstream>

#include "host/process/host_error.h"

namespace morvane::host {
namespace {

class TestScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morvane-script-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path Script(const std::string& text) {
        const std::filesystem::path file = folder_ / "script.txt";
        // The temporary stream closes here, so the file is complete before its path is handed to
        // the reader.
        std::ofstream(file) << text;
        return file;
    }
    std::filesystem::path folder_;
};

TEST_F(TestScriptTest, ReadsEveryKindOfActionAndSkipsComments) {
    const std::vector<TestAction> script = ReadTestScript(
        Script("# a comment\n\n3 key space\n4 key Right\n5 key F11\n9 quit\n12 settings b.ini\n"
               "14 signal INT\n15 signal TERM\n16 replace-settings folder\n"
               "17 replace-settings fifo\n"));
    // The eleven lines include a comment and a blank one, leaving nine actions. This is an
    // assertion, not an expectation, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(script.size(), 9u);
    EXPECT_EQ(script[0].frame, 3);
    EXPECT_EQ(script[0].kind, TestAction::Kind::Key);
    EXPECT_EQ(script[0].key, SDLK_SPACE);
    EXPECT_EQ(script[1].key, SDLK_RIGHT);
    EXPECT_EQ(script[2].key, SDLK_F11);
    EXPECT_EQ(script[3].kind, TestAction::Kind::Quit);
    EXPECT_EQ(script[3].frame, 9);
    EXPECT_EQ(script[4].kind, TestAction::Kind::Settings);
    // The name comes back as written in the script, not joined to the script's folder.
    EXPECT_EQ(script[4].file, "b.ini");
    EXPECT_EQ(script[5].kind, TestAction::Kind::Signal);
    EXPECT_EQ(script[5].signalNumber, SIGINT);
    EXPECT_EQ(script[6].signalNumber, SIGTERM);
    EXPECT_EQ(script[7].kind, TestAction::Kind::ReplaceSettings);
    EXPECT_FALSE(script[7].fifo);
    EXPECT_EQ(script[8].kind, TestAction::Kind::ReplaceSettings);
    EXPECT_TRUE(script[8].fifo);
}

struct BadLine {
    const char* name;
    const char* text;
};

// Deriving from the fixture as well gives each bad line its own temporary folder and the Script
// helper.
class TestScriptBadLines : public TestScriptTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(TestScriptBadLines, AreUsageErrorsNamingTheLine) {
    const std::filesystem::path file = Script(std::string("1 key q\n") + GetParam().text + "\n");
    try {
        ReadTestScript(file);
        FAIL() << "no error for '" << GetParam().text << "'";
    } catch (const HostError& error) {
        EXPECT_EQ(error.status(), ExitStatus::Usage);
        EXPECT_EQ(error.subject(), file.string());
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // when the message begins with the line number and npos otherwise.
        EXPECT_EQ(std::string(error.what()).rfind("line 2: ", 0), 0u) << error.what();
    }
}

// Apart from the first two, the cases start with the valid frame 4, so the rejection must come
// from what follows it. The names become part of the test names, where GoogleTest allows no spaces
// or dashes and no duplicates.
INSTANTIATE_TEST_SUITE_P(Lines, TestScriptBadLines,
                         ::testing::Values(BadLine{"NoFrame", "key q"},
                                           BadLine{"NegativeFrame", "-1 key q"},
                                           BadLine{"NoAction", "4"},
                                           BadLine{"UnknownAction", "4 jump"},
                                           BadLine{"UnknownKey", "4 key nosuchkey"},
                                           BadLine{"SettingsWithoutFile", "4 settings"},
                                           BadLine{"SignalNotIntOrTerm", "4 signal KILL"},
                                           BadLine{"ReplaceByWhat", "4 replace-settings link"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace morvane::host
