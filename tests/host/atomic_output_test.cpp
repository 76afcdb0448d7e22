/*
 * Checks that output written under a temporary name reaches its target whole on commit, or not at
 * all. The tests write through temporary() in a scratch folder and mostly compare the folder's
 * whole listing, so a leftover temporary shows as well as a missing target. Inner braces end an
 * output's life before the checks, since dropping one without a commit is what must clean up.
 */
#include "host/output/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/output/output_error.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

using morvane::testing::ScratchFolder;

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AtomicOutputFile, TargetAppearsOnlyOnCommit) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "clip.mp4";
    AtomicOutputFile output(target);
    // In the same folder the temporary shares the target's file system, where a rename can put it
    // in place in one step.
    EXPECT_EQ(output.temporary().parent_path(), folder.path());
    EXPECT_EQ(output.temporary().extension(), ".mp4");
    std::ofstream(output.temporary()) << "frames";
    EXPECT_FALSE(std::filesystem::exists(target));
    output.Commit();
    EXPECT_EQ(Contents(target), "frames");
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"clip.mp4"});
}

TEST(AtomicOutputFile, WithoutCommitNothingIsLeftAndAnOldFileSurvives) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "clip.mp4";
    std::ofstream(target) << "old";
    {
        AtomicOutputFile output(target);
        std::ofstream(output.temporary()) << "half a video";
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"clip.mp4"});
}

TEST(AtomicOutputFile, NewFileGetsTheUsualPermissions) {
    ScratchFolder folder;
    // The umask belongs to the whole process, so it is set to a known value and put back. With
    // 022, the usual 0666 of a new file becomes 0644.
    const mode_t previous = umask(022);
    {
        AtomicOutputFile output(folder.path() / "a.png");
        output.Commit();
    }
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat((folder.path() / "a.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AtomicOutputFile, MissingFolderNamesTheTarget) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "nowhere" / "clip.mp4";
    try {
        AtomicOutputFile output(target);
        // Reached when the constructor does not throw; without it the test would pass with nothing
        // checked.
        FAIL();
    } catch (const OutputError& error) {
        EXPECT_EQ(error.file(), target);
        EXPECT_STREQ(error.what(), "folder does not exist");
    }
}

TEST(AtomicOutputFolder, FolderAppearsWholeOnCommitAndNotAtAllOtherwise) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "frames";
    {
        AtomicOutputFolder output(target);
        std::ofstream(output.temporary() / "frame-000000.png") << "x";
    }
    // The dropped folder had a file in it, so the cleanup has to remove contents too.
    EXPECT_TRUE(ScratchFolder::Entries(folder.path()).empty());
    {
        AtomicOutputFolder output(target);
        std::ofstream(output.temporary() / "frame-000000.png") << "x";
        output.Commit();
    }
    EXPECT_EQ(ScratchFolder::Entries(target), std::vector<std::string>{"frame-000000.png"});
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"frames"});
}

TEST(AtomicOutputFolder, EmptyFolderIsReplacedAndAFullOneRefused) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "frames";
    std::filesystem::create_directory(target);
    {
        AtomicOutputFolder output(target);
        std::ofstream(output.temporary() / "a.png") << "x";
        output.Commit();
    }
    EXPECT_EQ(ScratchFolder::Entries(target), std::vector<std::string>{"a.png"});
    // The target now holds a.png, and the refusal comes from the constructor, before any frame is
    // written.
    EXPECT_THROW(AtomicOutputFolder output(target), OutputError);
}

}  // namespace
}  // namespace morvane::host
