#include "ini/ini_file.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/module/module_test_support.h"

namespace morvane {
namespace {

using testing::TempDir;

std::string Loaded(const char* path, std::size_t bufferBytes = 4096) {
    // The buffer lives only for this call, so the text is copied into a string before it is
    // returned.
    std::vector<std::byte> buffer(bufferBytes);
    const std::span<const std::byte> text = LoadIniFile(path, buffer);
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// A reader that blocked would stop the test here instead of hanging it.
class LoadIniFileTest : public ::testing::Test {
  protected:
    void SetUp() override { alarm(20); }
    // Cancels the pending alarm, which would otherwise end the process during a later test.
    void TearDown() override { alarm(0); }
    TempDir dir;
};

TEST_F(LoadIniFileTest, ReadsARegularFile) {
    const std::string path = dir.Write("host.ini", "[Morvane]\nBallColour=1\n");
    EXPECT_EQ(Loaded(path.c_str()), "[Morvane]\nBallColour=1\n");
}

TEST_F(LoadIniFileTest, StopsAtTheBufferSize) {
    const std::string path = dir.Write("host.ini", "0123456789abcdef");
    EXPECT_EQ(Loaded(path.c_str(), 10), "0123456789");
    EXPECT_EQ(kIniFileReadBound, 1048576u);
}

TEST_F(LoadIniFileTest, RelativePathIsTakenFromTheWorkingFolder) {
    dir.Write("relative.ini", "here");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string text = Loaded("relative.ini");
    // The working folder belongs to the whole process, so it is put back before the check.
    std::filesystem::current_path(previous);
    EXPECT_EQ(text, "here");
}

TEST_F(LoadIniFileTest, FollowsSymbolicLinksToRegularFiles) {
    const std::string target = dir.Write("target.ini", "linked");
    std::filesystem::create_symlink(target, dir.PathOf("link.ini"));
    EXPECT_EQ(Loaded(dir.PathOf("link.ini").c_str()), "linked");
}

TEST_F(LoadIniFileTest, MissingAndNullPathsGiveNothing) {
    EXPECT_EQ(Loaded(dir.PathOf("absent.ini").c_str()), "");
    EXPECT_EQ(Loaded(nullptr), "");
    EXPECT_EQ(Loaded(""), "");
}

TEST_F(LoadIniFileTest, DirectoryGivesNothing) {
    std::filesystem::create_directory(dir.PathOf("folder.ini"));
    EXPECT_EQ(Loaded(dir.PathOf("folder.ini").c_str()), "");
}

TEST_F(LoadIniFileTest, DevicesGiveNothingAtOnce) {
    // /dev/zero never ends: a loader that read it would return the whole bound full of zero bytes,
    // not an empty text.
    EXPECT_EQ(Loaded("/dev/zero", kIniFileReadBound), "");
    EXPECT_EQ(Loaded("/dev/null"), "");
    std::filesystem::create_symlink("/dev/zero", dir.PathOf("zero.ini"));
    EXPECT_EQ(Loaded(dir.PathOf("zero.ini").c_str()), "");
}

TEST_F(LoadIniFileTest, FifoWithoutWriterGivesNothingAtOnce) {
    const std::string path = dir.PathOf("fifo.ini");
    // A plain blocking open for reading would wait here for a writer until the fixture's alarm
    // fires.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(Loaded(path.c_str()), "");
}

// How often the file at `path` is opened while the loader reads `load`,
// as inotify reports it.
int OpensWhileLoading(const std::string& path, const std::string& load) {
    // Non-blocking, so that once the queued events are drained read fails and ends the loop below
    // instead of waiting for more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0) << path;
    Loaded(load.c_str());
    alignas(inotify_event) char events[4096];
    int opens = 0;
    for (ssize_t got; (got = read(watch, events, sizeof(events))) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            // Events vary in size: a fixed header, then len bytes of name, so the step has to
            // include both.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    return opens;
}

// Opening a FIFO or a device can act on it (a FIFO's waiting writer is let
// go, a tape rewinds): its type is checked first and it is never opened.
TEST_F(LoadIniFileTest, OnlyARegularFileIsEverOpened) {
    const std::string file = dir.Write("host.ini", "[Morvane]\n");
    // The control case: it proves that the watch reports an open, without which the zeros below
    // would mean nothing.
    EXPECT_EQ(OpensWhileLoading(file, file), 1) << "inotify sees the opens";

    const std::string fifo = dir.PathOf("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir.PathOf("fifo-link.ini"));
    EXPECT_EQ(OpensWhileLoading(fifo, fifo), 0);
    // The watch is on the FIFO itself while the load goes through the link, so an open by way of
    // the link would count too.
    EXPECT_EQ(OpensWhileLoading(fifo, dir.PathOf("fifo-link.ini")), 0);

    const std::string device = dir.PathOf("null.ini");
    // Making a device node takes privileges, so this check runs only where mknod succeeds.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(OpensWhileLoading(device, device), 0);
    }
}

// Root reads any file whatever its mode, through CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH. While one of these lives, the thread has neither in
// its effective set, so that modes count for root too; both come back from
// the permitted set after. For another user, whose effective set holds
// neither, it changes nothing.
class PermissionChecksInForce {
  public:
    PermissionChecksInForce() {
        if (syscall(SYS_capget, &header_, saved_.data()) != 0) {
            throw std::system_error(errno, std::generic_category(), "capget");
        }
        std::array<__user_cap_data_struct, 2> lowered = saved_;
        lowered[0].effective &= ~kOverrides;
        if (syscall(SYS_capset, &header_, lowered.data()) != 0) {
            throw std::system_error(errno, std::generic_category(), "capset");
        }
    }
    ~PermissionChecksInForce() { syscall(SYS_capset, &header_, saved_.data()); }
    PermissionChecksInForce(const PermissionChecksInForce&) = delete;
    PermissionChecksInForce& operator=(const PermissionChecksInForce&) = delete;

  private:
    static constexpr std::uint32_t kOverrides =
        (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> saved_{};
};

TEST_F(LoadIniFileTest, UnreadableFileGivesNothing) {
    const std::string path = dir.Write("locked.ini", "[Morvane]\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const PermissionChecksInForce checked;
    EXPECT_EQ(Loaded(path.c_str()), "");
}

}  // namespace
}  // namespace morvane
