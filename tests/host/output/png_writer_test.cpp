#include "host/output/png_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/frame/frame_canvas.h"
#include "host/output/output_error.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

// Large enough that the compressed image (about 12 KiB for one colour)
// overflows the stdio buffer, so that the write fails inside the encoder
// and not only when the file is flushed at the end.
FrameCanvas LargeCanvas() {
    FrameCanvas canvas(2048, 2048, 0xFF336699u, AlphaMode::ForceOpaque);
    canvas.Clear();
    canvas.FinishFrame();
    return canvas;
}

std::string WriteError(const std::filesystem::path& file) {
    try {
        WritePng(LargeCanvas(), file, "shown.png");
    } catch (const OutputError& error) {
        EXPECT_EQ(error.file(), "shown.png");
        return error.what();
    }
    return "no error";
}

TEST(PngWriter, FullDeviceNamesTheCause) {
    EXPECT_EQ(WriteError("/dev/full"), std::string("cannot write: ") + std::strerror(ENOSPC));
}

// A write past the file-size limit, in a child so that the limit and the
// ignored SIGXFSZ stay out of the test process. The child reports the
// message through a pipe.
TEST(PngWriter, FileSizeLimitNamesTheCause) {
    morvane::testing::ScratchFolder scratch;
    const std::filesystem::path file = scratch.path() / "a.png";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message = WriteError(file);
        const ssize_t written = write(fds[1], message.data(), message.size());
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string message;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(message, std::string("cannot write: ") + std::strerror(EFBIG));
}

}  // namespace
}  // namespace morvane::host
