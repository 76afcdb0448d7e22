/*
 * Runs AtomicOutputFile and AtomicOutputFolder against real files in scratch folders and checks
 * what is left on disk. The usual path is to construct the output on a target, write to what
 * temporary() returns, and then either call Commit() or let the object go out of scope; the tests
 * then list the folder and read the target. Refusals arrive as OutputError, from the constructor
 * or from Commit(), and RefusalOf turns them into text to compare. The AtomicOutputTemporary tests
 * run once with unnamed and once with named temporaries. The umask belongs to the whole process,
 * so tests that change it put the previous one back.
 */
#include "host/output/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "host/output/output_error.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::ScratchFolder;

// A file that cannot be opened reads as an empty string, so a missing target shows up as a failed
// comparison and not as an exception.
std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary object: it is flushed and closed at the end of the statement, so the
// text has left the stream before a following Commit(). Opening truncates a file that is already
// there but keeps its mode and owner.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

// Uses lstat, so a symbolic link is described itself and not what it points to. If the call fails,
// the test is marked failed and the caller goes on with a zeroed struct.
struct stat StatOf(const fs::path& file) {
    struct stat info = {};
    EXPECT_EQ(lstat(file.c_str(), &info), 0) << file;
    return info;
}

// Writes "new" through an AtomicOutputFile for target and commits it.
void WriteThrough(const fs::path& target, OutputPolicy policy = {}) {
    // The output is destroyed when this function returns, so callers that list the folder
    // afterwards also see the effect of its destructor. An OutputError from the constructor or
    // from Commit() passes through to the caller, which the tests that wrap this call in RefusalOf
    // depend on.
    AtomicOutputFile output(target, std::move(policy));
    Write(output.temporary(), "new");
    output.Commit();
}

// Takes a callable so that the output is constructed inside the try block. Only OutputError counts
// as a refusal; an exception of another type passes through and fails the test.
std::string RefusalOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const OutputError& error) {
        return error.what();
    }
    // Differs from every refusal text the tests expect, so a missing refusal fails the comparison
    // with a readable message.
    return "(not refused)";
}

// The two kinds of temporary output: an unnamed file, and a named one in
// the host's folder, as on a file system without unnamed files.
struct TemporaryCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    std::string name;
    bool unnamed;
    // What the target's folder shows while the output is written.
    std::vector<std::string> whileWritten;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TemporaryCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const TemporaryCase& c, std::ostream* out) {
    *out << c.name;
}

// The lists are compared whole: an unnamed temporary must leave the target's folder looking empty,
// and a named one may show the host's folder and nothing else.
const TemporaryCase kTemporaryCases[] = {
    {"Unnamed", true, {}},
    {"Named", false, {kPartialFolderName}},
};

// Sets only the kind of temporary; the other policy fields keep their defaults.
OutputPolicy PolicyFor(const TemporaryCase& c) {
    OutputPolicy policy;
    policy.unnamedFiles = c.unnamed;
    return policy;
}

// For tests about the host's folder itself, which an unnamed temporary would not bring into being.
OutputPolicy NamedTemporaries() {
    OutputPolicy named;
    named.unnamedFiles = false;
    return named;
}

// Holds no state; it only carries the parameter, so that each TEST_P below runs for both entries
// of kTemporaryCases.
class AtomicOutputTemporary : public ::testing::TestWithParam<TemporaryCase> {};

TEST_P(AtomicOutputTemporary, TargetAppearsOnlyOnCommit) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "clip.mp4";
    AtomicOutputFile output(target, PolicyFor(GetParam()));
    EXPECT_EQ(output.unnamed(), GetParam().unnamed);
    std::ofstream(output.temporary()) << "frames";
    // Must be read before Commit(), while the output is still alive.
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), GetParam().whileWritten);
    output.Commit();
    EXPECT_EQ(Contents(target), "frames");
    // The output object still exists here, so in the Named case this also shows that the host's
    // folder is gone once Commit() has returned, without waiting for the destructor.
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"clip.mp4"});
}

// The folder is held from the start: renamed while the output is written,
// it gets the output under its new name, and keeps nothing else.
TEST_P(AtomicOutputTemporary, RenamedFolderGetsTheOutputAndNoLeftover) {
    ScratchFolder scratch;
    const fs::path before = scratch.path() / "videos";
    const fs::path after = scratch.path() / "moved";
    // Both endings use the same two names, so each turn creates the first folder anew and removes
    // the moved one at its end; otherwise the second rename would meet a folder with clip.mp4 in
    // it.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        fs::create_directory(before);
        {
            AtomicOutputFile output(before / "clip.mp4", PolicyFor(GetParam()));
            Write(output.temporary(), "frames");
            // From here the path given to the constructor leads nowhere, so the output can only
            // arrive through a hold on the folder itself.
            fs::rename(before, after);
            if (commit) {
                output.Commit();
            }
        }
        // Catches a commit or cleanup that makes the old folder again under its former name.
        EXPECT_FALSE(fs::exists(before));
        EXPECT_EQ(ScratchFolder::Entries(after),
                  commit ? std::vector<std::string>{"clip.mp4"} : std::vector<std::string>{});
        fs::remove_all(after);
    }
}

// A path through a link that is pointed elsewhere meanwhile: the output
// goes where the path led when the run began; the new place is untouched.
TEST_P(AtomicOutputTemporary, RepointedFolderLinkLeavesTheNewPlaceAlone) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path() / "a");
    fs::create_directory(scratch.path() / "b");
    const fs::path link = scratch.path() / "out";
    fs::create_directory_symlink(scratch.path() / "a", link);
    AtomicOutputFile output(link / "clip.mp4", PolicyFor(GetParam()));
    Write(output.temporary(), "frames");
    fs::remove(link);
    // The same path now leads to "b". A Commit() that looked the path up again would put clip.mp4
    // there.
    fs::create_directory_symlink(scratch.path() / "b", link);
    output.Commit();
    EXPECT_EQ(ScratchFolder::Entries(scratch.path() / "a"), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(ScratchFolder::Entries(scratch.path() / "b"), std::vector<std::string>{});
}

// A run killed outright cannot clean up: an unnamed file goes with it; a
// named one stays in the host's folder, unlocked, until the next output
// made in that folder removes it.
TEST_P(AtomicOutputTemporary, KilledRunLeavesNothingNamedAndTheNextRunClearsIt) {
    ScratchFolder folder;
    const fs::path target = folder.path() / "clip.mp4";
    // The child gets copies of all objects, the scratch folder's included. It must end by the
    // signal, so that no destructor runs in it and the parent alone goes on with the test.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicOutputFile output(target, PolicyFor(GetParam()));
        Write(output.temporary(), "half a video");
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    // Waiting comes first: once the child is reaped, its open files and the locks on them are
    // gone, so the listing below shows a finished state.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Makes sure the child died by a signal; an early exit for another reason would leave nothing
    // worth checking.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), GetParam().whileWritten);
    // Any later output to the folder would do; this one uses the same target, so its content also
    // shows that nothing of "half a video" got through.
    WriteThrough(target, PolicyFor(GetParam()));
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(Contents(target), "new");
}

// Another run's temporary output in the host's folder is locked, and kept.
TEST(AtomicOutputFile, RunningOutputOfAnotherRunIsKept) {
    ScratchFolder folder;
    // Stays alive and uncommitted while b.mp4 is made from start to end; two objects in one
    // process stand for two runs.
    AtomicOutputFile running(folder.path() / "a.mp4", NamedTemporaries());
    Write(running.temporary(), "a");
    WriteThrough(folder.path() / "b.mp4", NamedTemporaries());
    running.Commit();
    EXPECT_EQ(Contents(folder.path() / "a.mp4"), "a");
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

// Temporary names do not grow with the target's: a name of NAME_MAX bytes
// works, for a file and a folder, however the temporary is made, and so
// does one whose extension is most of it.
TEST_P(AtomicOutputTemporary, NameOfNameMaxBytesWorks) {
    ScratchFolder folder;
    // With a NAME_MAX of 255, this is 251 letters and the 4 bytes of ".mp4".
    const std::string file = std::string(NAME_MAX - 4, 'f') + ".mp4";
    WriteThrough(folder.path() / file, PolicyFor(GetParam()));
    EXPECT_EQ(Contents(folder.path() / file), "new");
    // Two bytes of "e." and 253 of extension make 255 again, so a temporary name that kept the
    // target's extension would be too long.
    const std::string extended = "e." + std::string(NAME_MAX - 2, 'x');
    WriteThrough(folder.path() / extended, PolicyFor(GetParam()));
    EXPECT_EQ(Contents(folder.path() / extended), "new");
    fs::remove(folder.path() / extended);
    const std::string frames(NAME_MAX, 'd');
    {
        // Takes no policy from the parameter, so this part is the same for both kinds.
        AtomicOutputFolder output(folder.path() / frames);
        Write(output.temporary() / "frame-000000.png", "x");
        output.Commit();
    }
    EXPECT_EQ(ScratchFolder::Entries(folder.path() / frames),
              std::vector<std::string>{"frame-000000.png"});
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), (std::vector<std::string>{frames, file}));
}

// A new file or folder gets the permissions the umask leaves of 0666 or
// 0777, however its temporary was made.
TEST_P(AtomicOutputTemporary, NewOutputGetsTheUsualPermissions) {
    // Mask 022 leaves 0644 for the file and 0755 for the folder; mask 027 leaves 0640 and 0750.
    // Two masks rule out a mode that is simply fixed.
    for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
        SCOPED_TRACE(mask);
        ScratchFolder folder;
        // umask returns the mask it replaces. The new one stays in force until both outputs are
        // committed and destroyed, so it covers each step that could create something.
        const mode_t previous = umask(mask);
        {
            AtomicOutputFile file(folder.path() / "a.png", PolicyFor(GetParam()));
            AtomicOutputFolder frames(folder.path() / "frames");
            // Nothing was written to either output: an empty file and an empty folder are
            // committed like others.
            file.Commit();
            frames.Commit();
        }
        umask(previous);
        struct stat info = {};
        ASSERT_EQ(stat((folder.path() / "a.png").c_str(), &info), 0);
        // 07777 drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so a
        // stray one of those would fail too.
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
        ASSERT_EQ(stat((folder.path() / "frames").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0777 & ~mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicOutputTemporary, ::testing::ValuesIn(kTemporaryCases),
                         [](const ::testing::TestParamInfo<TemporaryCase>& param) {
                             return param.param.name;
                         });

TEST(AtomicOutputFile, WithoutCommitNothingIsLeftAndAnOldFileSurvives) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "clip.mp4";
    std::ofstream(target) << "old";
    {
        AtomicOutputFile output(target);
        std::ofstream(output.temporary()) << "half a video";
    }
    // The output was destroyed at the end of the block above without a commit, so "half a video"
    // must be gone and the old content untouched.
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"clip.mp4"});
}

TEST(AtomicOutputFile, MissingFolderNamesTheTarget) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "nowhere" / "clip.mp4";
    try {
        AtomicOutputFile output(target);
        // Reached only if the constructor did not throw; FAIL() records the failure and returns
        // from the test.
        FAIL();
    } catch (const OutputError& error) {
        // The error carries the full target, while its text names the parent folder, which is the
        // part that is missing.
        EXPECT_EQ(error.file(), target);
        EXPECT_EQ(error.what(), "folder " + target.parent_path().string() + " does not exist");
    }
}

TEST(AtomicOutputFile, AFileOnTheWayIsNamed) {
    ScratchFolder folder;
    Write(folder.path() / "tone.wav", "audio");
    // Neither "sub" nor "a.png" exists, but the refusal has to name tone.wav, the first part of
    // the path that cannot be passed through.
    const fs::path target = folder.path() / "tone.wav" / "sub" / "a.png";
    EXPECT_EQ(RefusalOf([&] { AtomicOutputFile output(target); }),
              (folder.path() / "tone.wav").string() + " is not a folder");
}

// The link stays a link, the file it points to is replaced in its own
// folder, and nothing is left in either folder.
TEST(AtomicOutputFile, SymbolicLinkIsFollowedAndStaysALink) {
    ScratchFolder folder;
    fs::create_directory(folder.path() / "a");
    fs::create_directory(folder.path() / "b");
    Write(folder.path() / "b" / "real.png", "old");
    // A relative link is read from the folder that holds it, so this leads from a/ to b/real.png.
    // With the link below there are two steps: chain.png to a/clip.png to b/real.png.
    fs::create_symlink("../b/real.png", folder.path() / "a" / "clip.png");
    fs::create_symlink("a/clip.png", folder.path() / "chain.png");
    WriteThrough(folder.path() / "chain.png");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "chain.png"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "a" / "clip.png"));
    EXPECT_EQ(Contents(folder.path() / "b" / "real.png"), "new");
    EXPECT_EQ(ScratchFolder::Entries(folder.path() / "a"), std::vector<std::string>{"clip.png"});
    EXPECT_EQ(ScratchFolder::Entries(folder.path() / "b"), std::vector<std::string>{"real.png"});
}

TEST(AtomicOutputFile, OutputLandsBesideTheFileALinkPointsTo) {
    ScratchFolder folder;
    fs::create_directory(folder.path() / "b");
    // "store" does not exist yet, so the output has to be made in b/, a folder other than the one
    // the given path names.
    fs::create_symlink(folder.path() / "b" / "store", folder.path() / "clip.mp4");
    WriteThrough(folder.path() / "clip.mp4");
    EXPECT_EQ(Contents(folder.path() / "b" / "store"), "new");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "clip.mp4"));
    EXPECT_EQ(ScratchFolder::Entries(folder.path() / "b"), std::vector<std::string>{"store"});
}

TEST(AtomicOutputFile, DanglingLinkMakesTheFileItPointsTo) {
    ScratchFolder folder;
    fs::create_symlink("made.png", folder.path() / "link.png");
    WriteThrough(folder.path() / "link.png");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.png"));
    EXPECT_EQ(Contents(folder.path() / "made.png"), "new");
}

TEST(AtomicOutputFile, LinksThatLoopAreRefused) {
    ScratchFolder folder;
    fs::create_symlink("b.png", folder.path() / "a.png");
    fs::create_symlink("a.png", folder.path() / "b.png");
    // Only this part of the message is checked: it is the C library's text for ELOOP.
    EXPECT_NE(RefusalOf([&] {
                  AtomicOutputFile output(folder.path() / "a.png");
              }).find("Too many levels of symbolic links"),
              std::string::npos);
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), (std::vector<std::string>{"a.png", "b.png"}));
}

// Devices, FIFOs and sockets are refused, before and after the run, and
// stay what they were.
struct SpecialFile {
    std::string name;
    // Returns false where the system does not let this process make such a node; the test is then
    // skipped, not failed.
    std::function<bool(const fs::path&)> make;  // false: cannot be made here
    // One of the S_IF constants, compared with the mode after masking with S_IFMT.
    mode_t type;
    // Includes its article, since it goes straight into the expected refusal: "is a FIFO, not a
    // regular file; ...".
    std::string kind;
};

void PrintTo(const SpecialFile& special, std::ostream* out) {
    *out << special.name;
}

bool MakeFifo(const fs::path& path) {
    return mkfifo(path.c_str(), 0644) == 0;
}

bool MakeSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the closing zero byte, so a path exactly as long as the array is
    // already too long for the strcpy below.
    if (path.native().size() >= sizeof(address.sun_path)) {
        close(fd);
        return false;
    }
    std::strcpy(address.sun_path, path.c_str());
    // Binding is what creates the socket's node in the folder. Closing the descriptor does not
    // remove it, so the path stays a socket for the test.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return bound;
}

// The null device's numbers; making one needs privilege.
bool MakeCharacterDevice(const fs::path& path) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

class AtomicOutputSpecialFiles : public ::testing::TestWithParam<SpecialFile> {};

TEST_P(AtomicOutputSpecialFiles, AreRefusedAndStayAsTheyWere) {
    const SpecialFile& special = GetParam();
    ScratchFolder folder;
    const fs::path node = folder.path() / "out.png";
    if (!special.make(node)) {
        GTEST_SKIP() << "cannot make " << special.kind << " here";
    }
    fs::create_symlink("out.png", folder.path() / "link.png");
    // The second name reaches the same node through a link, and the refusal must read the same for
    // both.
    for (const char* name : {"out.png", "link.png"}) {
        EXPECT_EQ(RefusalOf([&] { AtomicOutputFile output(folder.path() / name); }),
                  "is " + special.kind +
                      ", not a regular file; an output replaces only "
                      "regular files");
        EXPECT_EQ(RefusalOf([&] { AtomicOutputFolder output(folder.path() / name); }),
                  "exists and is not a folder");
    }
    // Looks at the node itself after four refused outputs: it must still be there with its
    // original type.
    EXPECT_EQ(StatOf(node).st_mode & S_IFMT, special.type);
    EXPECT_EQ(ScratchFolder::Entries(folder.path()),
              (std::vector<std::string>{"link.png", "out.png"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicOutputSpecialFiles,
                         ::testing::Values(SpecialFile{"Fifo", MakeFifo, S_IFIFO, "a FIFO"},
                                           SpecialFile{"Socket", MakeSocket, S_IFSOCK, "a socket"},
                                           SpecialFile{"CharacterDevice", MakeCharacterDevice,
                                                       S_IFCHR, "a character device"}),
                         [](const ::testing::TestParamInfo<SpecialFile>& param) {
                             return param.param.name;
                         });

TEST(AtomicOutputFile, TargetThatBecomesAFifoDuringTheRunIsLeftAlone) {
    ScratchFolder folder;
    const fs::path target = folder.path() / "clip.png";
    Write(target, "old");
    // The target is still a regular file here, so the constructor accepts it and only Commit() can
    // notice the FIFO.
    AtomicOutputFile output(target);
    Write(output.temporary(), "new");
    fs::remove(target);
    ASSERT_TRUE(MakeFifo(target));
    EXPECT_THROW(output.Commit(), OutputError);
    EXPECT_TRUE(fs::is_fifo(target));
}

class AtomicOutputKeptMode : public ::testing::TestWithParam<mode_t> {};

TEST_P(AtomicOutputKeptMode, ReplacedFileKeepsItsPermissions) {
    ScratchFolder folder;
    const fs::path target = folder.path() / "still.png";
    Write(target, "old");
    // chmod sets the bits exactly, whatever the umask is, which creating the file with a mode
    // would not.
    ASSERT_EQ(chmod(target.c_str(), GetParam()), 0);
    // Under this mask a new file would get 0644, which is none of the tested modes, and 0707 would
    // shrink to 0705. A match therefore means the old file's mode was carried over in full.
    const mode_t previous = umask(022);
    WriteThrough(target);
    umask(previous);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(StatOf(target).st_mode & 07777, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicOutputKeptMode,
                         ::testing::Values(0600, 0640, 0444, 0755, 0707));

TEST(AtomicOutputFile, ReplacedFileKeepsItsOwnerWherePermitted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only a privileged process may give a file to another owner";
    }
    ScratchFolder folder;
    const fs::path target = folder.path() / "still.png";
    Write(target, "old");
    // User and group differ, so mixing them up would show.
    ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
    WriteThrough(target);
    EXPECT_EQ(StatOf(target).st_uid, 4321u);
    EXPECT_EQ(StatOf(target).st_gid, 8765u);
}

// The host's folder is its owner's alone: one made wider while another
// run uses it, by hand or by an older version, is narrowed before a
// temporary goes into it.
TEST(AtomicOutputFile, HostFolderIsNarrowedToItsOwner) {
    ScratchFolder folder;
    const fs::path partial = folder.path() / kPartialFolderName;
    // Has to stay alive: its temporary keeps the host's folder in place for the chmod below.
    AtomicOutputFile running(folder.path() / "a.mp4", NamedTemporaries());
    ASSERT_EQ(chmod(partial.c_str(), 0777), 0);
    AtomicOutputFile output(folder.path() / "b.mp4", NamedTemporaries());
    // Checked before anything is written: constructing the second output must already have
    // narrowed the mode from 0777 to 0700.
    EXPECT_EQ(StatOf(partial).st_mode & 07777, 0700u);
    Write(output.temporary(), "frames");
    output.Commit();
    EXPECT_EQ(Contents(folder.path() / "b.mp4"), "frames");
}

// In a folder others may write to, another user can make the host's
// folder first: no temporary goes into it, and nothing in it is removed,
// even by a privileged run; an unnamed temporary needs no such folder.
TEST(AtomicOutputFile, AnotherUsersHostFolderIsRefusedAndLeftAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only a privileged process may make a folder of another owner";
    }
    ScratchFolder folder;
    const fs::path partial = folder.path() / kPartialFolderName;
    ASSERT_EQ(mkdir(partial.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, so the full 0777 is set separately. The owner is changed
    // last, after the planted file is in.
    ASSERT_EQ(chmod(partial.c_str(), 0777), 0);
    Write(partial / "planted", "theirs");
    ASSERT_EQ(chown(partial.c_str(), 4321, 4321), 0);
    const std::string refusal = std::string("cannot write in its folder: its ") +
                                kPartialFolderName + " belongs to user 4321";
    EXPECT_EQ(RefusalOf([&] { WriteThrough(folder.path() / "clip.mp4", NamedTemporaries()); }),
              refusal);
    // A folder output is refused under the default policy too, as its temporary also goes into the
    // host's folder.
    EXPECT_EQ(RefusalOf([&] { AtomicOutputFolder output(folder.path() / "frames"); }), refusal);
    OutputPolicy unnamed;
    unnamed.unnamedFiles = true;
    WriteThrough(folder.path() / "unnamed.mp4", unnamed);
    EXPECT_EQ(ScratchFolder::Entries(partial), std::vector<std::string>{"planted"});
    // Another user's folder is not narrowed either: the mode stays 0777, unlike in
    // HostFolderIsNarrowedToItsOwner.
    EXPECT_EQ(StatOf(partial).st_mode & 07777, 0777u);
}

TEST(AtomicOutputFile, NoOverwriteRefusesAnythingAtThePath) {
    ScratchFolder folder;
    Write(folder.path() / "old.png", "old");
    // The link exists but its target does not, so a check that followed links would wrongly find
    // the path free.
    fs::create_symlink("nothing.png", folder.path() / "dangling.png");
    const OutputPolicy keep{false, {}};
    for (const char* name : {"old.png", "dangling.png"}) {
        EXPECT_EQ(RefusalOf([&] { WriteThrough(folder.path() / name, keep); }),
                  "already exists; --no-overwrite keeps it");
    }
    EXPECT_EQ(Contents(folder.path() / "old.png"), "old");
    EXPECT_EQ(ScratchFolder::Entries(folder.path()),
              (std::vector<std::string>{"dangling.png", "old.png"}));
    // The same policy lets an output through where nothing has the name yet.
    WriteThrough(folder.path() / "new.png", keep);
    EXPECT_EQ(Contents(folder.path() / "new.png"), "new");
}

// A file that appears at the path while the output is being written is
// not replaced either.
TEST(AtomicOutputFile, NoOverwriteKeepsAFileThatAppearsDuringTheRun) {
    ScratchFolder folder;
    const fs::path target = folder.path() / "clip.png";
    {
        // The path is free at this point, so the constructor accepts it; the refusal has to come
        // from Commit(), after "theirs" has appeared.
        AtomicOutputFile output(target, OutputPolicy{false, {}});
        Write(output.temporary(), "new");
        Write(target, "theirs");
        EXPECT_THROW(output.Commit(), OutputError);
    }
    EXPECT_EQ(Contents(target), "theirs");
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"clip.png"});
}

// Every spelling of an input is caught: the same path, "./" and "../"
// detours, a hard link, a symbolic link.
struct InputSpelling {
    std::string name;
    // Also creates the link where the spelling needs one, so it must run after the input and the
    // folder "sub" exist.
    std::function<fs::path(const fs::path& folder)> output;  // given the input folder/in.wav
};

void PrintTo(const InputSpelling& spelling, std::ostream* out) {
    *out << spelling.name;
}

class AtomicOutputInputs : public ::testing::TestWithParam<InputSpelling> {};

TEST_P(AtomicOutputInputs, AnInputIsNeverReplaced) {
    ScratchFolder folder;
    const fs::path input = folder.path() / "in.wav";
    Write(input, "song");
    fs::create_directory(folder.path() / "sub");
    const fs::path target = GetParam().output(folder.path());
    // The settings file does not exist: an absent input must neither raise an error nor hide the
    // match with the audio file after it.
    const OutputPolicy policy{
        true, {{"settings file", folder.path() / "none.ini"}, {"audio file", input}}};
    // The message gives the input by the path in the policy, not by the spelling used for the
    // output.
    EXPECT_EQ(
        RefusalOf([&] { WriteThrough(target, policy); }),
        "is the same file as the audio file (" + input.string() + "); choose another output name");
    EXPECT_EQ(Contents(input), "song");
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, AtomicOutputInputs,
    ::testing::Values(InputSpelling{"SamePath", [](const fs::path& f) { return f / "in.wav"; }},
                      InputSpelling{"DotSpelling",
                                    [](const fs::path& f) { return f / "." / "in.wav"; }},
                      InputSpelling{"DotDotSpelling",
                                    [](const fs::path& f) { return f / "sub" / ".." / "in.wav"; }},
                      InputSpelling{"HardLink",
                                    [](const fs::path& f) {
                                        // A hard link shares no path with the input, only its
                                        // device and inode numbers, so comparing names, even
                                        // resolved ones, would miss it.
                                        fs::create_hard_link(f / "in.wav", f / "sub" / "hard.png");
                                        return f / "sub" / "hard.png";
                                    }},
                      InputSpelling{"SymbolicLink",
                                    [](const fs::path& f) {
                                        fs::create_symlink("../in.wav", f / "sub" / "soft.png");
                                        return f / "sub" / "soft.png";
                                    }}),
    [](const ::testing::TestParamInfo<InputSpelling>& param) { return param.param.name; });

TEST(AtomicOutputFolder, FolderAppearsWholeOnCommitAndNotAtAllOtherwise) {
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "frames";
    {
        AtomicOutputFolder output(target);
        std::ofstream(output.temporary() / "frame-000000.png") << "x";
    }
    // Even the host's folder must be gone after an output that was abandoned with a frame in it.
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
    // The folder now holds a.png from the first output, so the constructor itself must throw,
    // before anything is written.
    EXPECT_THROW(AtomicOutputFolder output(target), OutputError);
}

TEST(AtomicOutputFolder, LinkToAnEmptyFolderIsFollowedAndItsModeKept) {
    ScratchFolder folder;
    const fs::path real = folder.path() / "real";
    fs::create_directory(real);
    // Differs from the 0755 that a new folder gets under the common umask of 022, so the check
    // below can tell a kept mode from a fresh one.
    ASSERT_EQ(chmod(real.c_str(), 0750), 0);
    fs::create_symlink("real", folder.path() / "frames");
    {
        AtomicOutputFolder output(folder.path() / "frames");
        Write(output.temporary() / "frame-000000.png", "x");
        output.Commit();
    }
    EXPECT_TRUE(fs::is_symlink(folder.path() / "frames"));
    EXPECT_EQ(ScratchFolder::Entries(real), std::vector<std::string>{"frame-000000.png"});
    EXPECT_EQ(StatOf(real).st_mode & 07777, 0750u);
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), (std::vector<std::string>{"frames", "real"}));
}

TEST(AtomicOutputFolder, NoOverwriteRefusesAnEmptyFolder) {
    ScratchFolder folder;
    fs::create_directory(folder.path() / "frames");
    // By default an empty folder is replaced, as EmptyFolderIsReplacedAndAFullOneRefused shows;
    // with overwriting off, its mere presence is enough for a refusal.
    EXPECT_EQ(RefusalOf([&] {
                  AtomicOutputFolder output(folder.path() / "frames", OutputPolicy{false, {}});
              }),
              "already exists; --no-overwrite keeps it");
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"frames"});
}

}  // namespace
}  // namespace morvane::host
