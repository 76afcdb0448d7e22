/*
 * Runs small commands such as cat and sh in place of an encoder and checks what EncoderProcess
 * makes of their end. A test starts a program with its arguments and an output name, may Write to
 * its standard input, then calls Finish or leaves the ending to the destructor. Failures arrive as
 * OutputError: its file() is the program's name when that could not be started, and the output's
 * name when it ran and failed.
 */
#include "host/output/encoder_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "host/output/interrupt.h"
#include "host/output/output_error.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

std::vector<std::byte> Bytes(std::size_t count) {
    return std::vector<std::byte>(count, std::byte{7});
}

class EncoderProcessTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstallInterruptHandlers(); }
};

TEST_F(EncoderProcessTest, MissingProgramIsNamedInTheError) {
    try {
        EncoderProcess process({"morvane-no-such-encoder"}, "out.mp4");
        FAIL();
    } catch (const OutputError& error) {
        EXPECT_EQ(error.file(), "morvane-no-such-encoder");
        EXPECT_NE(std::string(error.what()).find("not found"), std::string::npos);
    }
}

TEST_F(EncoderProcessTest, CleanExitAfterReadingEverything) {
    EncoderProcess process({"cat"}, "out.mp4");
    // 3 MiB is more than a Linux pipe holds by default, so the program has to read while Write is
    // still sending.
    process.Write(Bytes(3 << 20));
    EXPECT_NO_THROW(process.Finish());
}

TEST_F(EncoderProcessTest, PipeIsEnlarged) {
    EncoderProcess process({"cat"}, "out.mp4");
    // At least, not equal: Linux may round a requested pipe size up.
    EXPECT_GE(process.pipeBytes(), kEncoderPipeBytes);
    process.Finish();
}

TEST_F(EncoderProcessTest, FailureCarriesStatusAndLastErrorLine) {
    // Two lines go to stderr and only the second may reach the message.
    EncoderProcess process({"sh", "-c", "echo first >&2; echo 'disk full' >&2; exit 3"}, "out.mp4");
    try {
        process.Finish();
        FAIL();
    } catch (const OutputError& error) {
        EXPECT_EQ(error.file(), "out.mp4");
        EXPECT_STREQ(error.what(), "sh exited with status 3: disk full");
    }
}

// ffmpeg exits with status 0 when it cannot write the trailer; what it
// logged at the error level fails the run.
TEST_F(EncoderProcessTest, ErrorLineWithStatusZeroIsAFailure) {
    // cat drains the input first, so the Write outside the try succeeds and the error can only
    // come from Finish.
    EncoderProcess process(
        {"sh", "-c", "cat >/dev/null; echo 'Error writing trailer: File too large' >&2; exit 0"},
        "out.mp4");
    process.Write(Bytes(1 << 16));
    try {
        process.Finish();
        FAIL();
    } catch (const OutputError& error) {
        EXPECT_EQ(error.file(), "out.mp4");
        EXPECT_STREQ(error.what(), "sh reported an error: Error writing trailer: File too large");
    }
}

// The host ignores SIGXFSZ; the child must get the default back, so that
// an encoder writing past the file-size limit dies instead of exiting 0.
TEST_F(EncoderProcessTest, ChildGetsTheDefaultFileSizeSignal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    // An ignored signal stays ignored across exec, so this has to come before the process starts;
    // the old action returns right after, for the later tests.
    sigaction(SIGXFSZ, &ignore, &before);
    // $$ is the shell's own pid. With the default action it dies here; were the signal still
    // ignored, it would go on to exit 0.
    EncoderProcess process({"sh", "-c", "kill -XFSZ $$; exit 0"}, "out.mp4");
    sigaction(SIGXFSZ, &before, nullptr);
    try {
        process.Finish();
        FAIL();
    } catch (const OutputError& error) {
        EXPECT_NE(std::string(error.what()).find("killed by signal"), std::string::npos)
            << error.what();
    }
}

TEST_F(EncoderProcessTest, ProgramThatStopsReadingIsAnErrorNotASignal) {
    // "true" exits at once; the host must see EPIPE, not die of SIGPIPE.
    EncoderProcess process({"true"}, "out.mp4");
    try {
        // One write may fit in the pipe before the program is gone, hence up to 64 of 1 MiB.
        for (int i = 0; i < 64; ++i) {
            process.Write(Bytes(1 << 20));
        }
        FAIL() << "writes to a dead program succeeded";
    } catch (const OutputError& error) {
        EXPECT_NE(std::string(error.what()).find("true exited with status 0"), std::string::npos)
            << error.what();
    }
}

TEST_F(EncoderProcessTest, KilledProgramIsReported) {
    EncoderProcess process({"sleep", "30"}, "out.mp4");
    kill(process.pid(), SIGKILL);
    try {
        process.Write(Bytes(1 << 20));
        // The first write may still land in the pipe's buffer; sleep never reads, so the second
        // cannot follow it.
        process.Write(Bytes(1 << 20));
        FAIL();
    } catch (const OutputError& error) {
        EXPECT_NE(std::string(error.what()).find("killed by signal 9"), std::string::npos)
            << error.what();
    }
}

TEST_F(EncoderProcessTest, DestroyingARunningProgramKillsAndReapsIt) {
    pid_t pid = 0;
    {
        EncoderProcess process({"sleep", "30"}, "out.mp4");
        pid = process.pid();
    }
    // Reaped: the pid is gone, not a zombie.
    EXPECT_EQ(kill(pid, 0), -1);
}

}  // namespace
}  // namespace morvane::host
