/*
 * Checks when SettingsWatch reports that a path has changed. Each test constructs the watch, which
 * sets the state to compare with, then writes, renames or removes the file and calls Changed.
 * Where a change is followed by a second call, that call must return false, because reporting a
 * change also makes it the new state.
 */
#include "host/player/settings_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace morvane::host {
namespace {

class SettingsWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morvane-watch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ / "morvane.ini";
        Write(file_, "[Morvane]\nBallColour=1\n");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    static void Write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

TEST_F(SettingsWatchTest, AnUntouchedFileIsNoChange) {
    SettingsWatch watch(file_);
    EXPECT_FALSE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
}

TEST_F(SettingsWatchTest, WritingInPlaceIsOneChange) {
    SettingsWatch watch(file_);
    // The two-digit value makes the file 24 bytes instead of 23, so the change shows in the size
    // even if both writes get the same modification time.
    Write(file_, "[Morvane]\nBallColour=12\n");
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
}

TEST_F(SettingsWatchTest, ANewFileRenamedOverTheOldIsAChange) {
    SettingsWatch watch(file_);
    // Same size and, likely, the same modification time: only the inode differs.
    Write(folder_ / "new.ini", "[Morvane]\nBallColour=2\n");
    // Both names are in one folder, so the rename replaces the old file in a single step and the
    // watch never meets a missing path.
    std::filesystem::rename(folder_ / "new.ini", file_);
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
}

TEST_F(SettingsWatchTest, AMissingFileIsNoChangeAndItsReturnIs) {
    SettingsWatch watch(file_);
    std::filesystem::remove(file_);
    EXPECT_FALSE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
    // This is the very text SetUp wrote, so neither size nor content tells the new file from the
    // old one.
    Write(file_, "[Morvane]\nBallColour=1\n");
    EXPECT_TRUE(watch.Changed());
}

TEST_F(SettingsWatchTest, AFileThatDoesNotExistYetIsAChangeWhenItAppears) {
    // SetUp has already created file_, so a second name is needed for a path that is absent when
    // the watch is constructed.
    SettingsWatch watch(folder_ / "later.ini");
    EXPECT_FALSE(watch.Changed());
    Write(folder_ / "later.ini", "[Morvane]\n");
    EXPECT_TRUE(watch.Changed());
}

}  // namespace
}  // namespace morvane::host
