/*
 * Checks how SettingsReload turns changes at a settings path into outcomes. Each test builds the
 * object on a file that already exists, alters the path, then calls Poll, whose outcome carries a
 * reopen flag and the lines to report. The order matters: an alteration made before construction
 * would belong to the starting state and leave nothing to detect. A later Poll with nothing
 * altered in between is expected to give neither a reopen nor a line.
 */
#include "host/player/settings_reload.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "tests/host/support/path_kind.h"

namespace morvane::host {
namespace {

class SettingsReloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morvane-reload-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the path is copied to folder_ only
        // after the call. A failed assertion here keeps the test body from running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ / "morvane.ini";
        Write("[Morvane]\nBallColour=1\n");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void Write(const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the whole text is in
        // the file before the next Poll.
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Line(const std::string& cause) const {
        return "morvane: " + file_.string() + ": " + cause;
    }
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

TEST_F(SettingsReloadTest, AChangeIsReadAgainWithItsWarnings) {
    SettingsReload reload(file_);
    EXPECT_FALSE(reload.Poll().reopen);
    Write("[Morvane]\nBallColour=2\nStretchBall=0\n");
    const SettingsReload::Outcome outcome = reload.Poll();
    EXPECT_TRUE(outcome.reopen);
    EXPECT_EQ(outcome.lines,
              std::vector<std::string>{Line("line 3: unknown key 'StretchBall' (did you mean "
                                            "StrechBall?); the module ignores it")});
    const SettingsReload::Outcome again = reload.Poll();
    EXPECT_FALSE(again.reopen);
    EXPECT_TRUE(again.lines.empty());
}

using morvane::testing::PathKind;

struct Replacement {
    const char* name;
    PathKind kind;
    const char* cause;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Replacement. Without it a failing case would be shown as raw bytes.
void PrintTo(const Replacement& r, std::ostream* out) {
    *out << r.name;
}

class SettingsReplaced : public SettingsReloadTest,
                         public ::testing::WithParamInterface<Replacement> {};

TEST_P(SettingsReplaced, KeepsTheSettingsAndSaysSoOnce) {
    SettingsReload reload(file_);
    // The name has to be free first, since neither a folder nor a FIFO can be created over an
    // existing file.
    std::filesystem::remove(file_);
    ASSERT_TRUE(morvane::testing::MakePathOfKind(file_, GetParam().kind));
    SettingsReload::Outcome outcome = reload.Poll();
    EXPECT_FALSE(outcome.reopen);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{Line(std::string(GetParam().cause) +
                                                           "; keeping the settings read before")});
    // The folder or FIFO is still there on these polls, so a report repeated for each frame would
    // show up here.
    for (int frame = 0; frame < 3; ++frame) {
        outcome = reload.Poll();
        EXPECT_FALSE(outcome.reopen);
        EXPECT_TRUE(outcome.lines.empty());
    }
    // A file again: read as any change.
    std::filesystem::remove(file_);
    Write("[Morvane]\nBallColour=3\n");
    outcome = reload.Poll();
    EXPECT_TRUE(outcome.reopen);
    EXPECT_TRUE(outcome.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsReplaced,
    ::testing::Values(Replacement{"Folder", PathKind::kFolder, "is a folder, not a settings file"},
                      Replacement{"Fifo", PathKind::kFifo,
                                  "is a FIFO, not a settings file (the module reads only "
                                  "regular files)"}),
    [](const ::testing::TestParamInfo<Replacement>& param) { return param.param.name; });

TEST_F(SettingsReloadTest, AMissingFileIsPassedOverInSilence) {
    SettingsReload reload(file_);
    // Unlike a folder or FIFO in its place, an absent file is expected to yield no line at all,
    // and its return alone causes the reopen.
    std::filesystem::remove(file_);
    SettingsReload::Outcome outcome = reload.Poll();
    EXPECT_FALSE(outcome.reopen);
    EXPECT_TRUE(outcome.lines.empty());
    Write("[Morvane]\nBallColour=2\n");
    outcome = reload.Poll();
    EXPECT_TRUE(outcome.reopen);
    EXPECT_TRUE(outcome.lines.empty());
}

}  // namespace
}  // namespace morvane::host
