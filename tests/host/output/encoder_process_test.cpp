// EncoderProcess's own rules over ChildProcess: what counts as a failed
// encode, and how each failure is named. How the child is started,
// signalled and reaped is tested in child_process_test.cpp.
#include "host/output/encoder_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

std::vector<std::byte> Bytes(std::size_t count) {
    return std::vector<std::byte>(count, std::byte{7});
}

// What Finish throws; one naming no file when it succeeds.
OutputError FinishError(EncoderProcess& process) {
    try {
        process.Finish();
    } catch (const OutputError& error) {
        return error;
    }
    return OutputError("", "");
}

TEST(EncoderProcess, MissingProgramIsNamedInTheError) {
    try {
        EncoderProcess process({"morvane-no-such-encoder"}, "out.mp4");
        FAIL();
    } catch (const OutputError& error) {
        EXPECT_EQ(error.file(), "morvane-no-such-encoder");
        EXPECT_STREQ(error.what(), "not found on PATH (install ffmpeg)");
    }
}

TEST(EncoderProcess, CleanExitAfterReadingEverything) {
    EncoderProcess process({"cat"}, "out.mp4");
    process.Write(Bytes(3 << 20));
    EXPECT_NO_THROW(process.Finish());
}

TEST(EncoderProcess, PipeIsEnlarged) {
    EncoderProcess process({"cat"}, "out.mp4");
    EXPECT_GE(process.pipeBytes(), kEncoderPipeBytes);
    process.Finish();
}

// A source of the audio track: `total` bytes in blocks of 32 KiB, counted
// as handed out.
class CountedAudio {
  public:
    explicit CountedAudio(std::size_t total) : left_(total), block_(32 << 10, std::byte{3}) {}
    std::span<const std::byte> operator()() {
        const std::size_t count = std::min(left_, block_.size());
        left_ -= count;
        return {block_.data(), count};
    }

  private:
    std::size_t left_;
    std::vector<std::byte> block_;
};

// An encoder reads its two inputs in its own order: whichever it reads
// first, the other waits in its pipe meanwhile, and everything arrives.
// Writing either input whole before the other would stop both sides for
// good, several times the pipes' size being more than they hold.
class InputOrders : public ::testing::TestWithParam<const char*> {};

TEST_P(InputOrders, BothInputsArriveWhicheverIsReadFirst) {
    // A stalled feed would hang the suite; this ends it instead.
    ::alarm(120);
    CountedAudio audio(6 << 20);
    EncoderProcess process({"sh", "-c", GetParam()}, "out.mp4", std::ref(audio));
    for (int frame = 0; frame < 8; ++frame) {
        process.Write(Bytes(1 << 20));
    }
    EXPECT_NO_THROW(process.Finish());
    ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, InputOrders,
    ::testing::Values(
        // Each checks that it got every byte, and fails loudly otherwise.
        "a=$(wc -c <&3); v=$(wc -c); [ $a -eq 6291456 ] && [ $v -eq 8388608 ] || { echo short >&2; "
        "exit 1; }",
        "v=$(wc -c); a=$(wc -c <&3); [ $a -eq 6291456 ] && [ $v -eq 8388608 ] || { echo short >&2; "
        "exit 1; }"),
    [](const ::testing::TestParamInfo<const char*>& param) {
        return param.index == 0 ? std::string("AudioFirst") : std::string("FramesFirst");
    });

struct FailureCase {
    std::string name;
    std::string script;
    std::string cause;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class EncoderFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EncoderFailures, NameTheOutputAndTheCause) {
    EncoderProcess process({"sh", "-c", GetParam().script}, "out.mp4");
    process.Write(Bytes(1 << 16));
    const OutputError error = FinishError(process);
    EXPECT_EQ(error.file(), "out.mp4");
    EXPECT_EQ(error.what(), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EncoderFailures,
    ::testing::Values(
        FailureCase{"StatusAndLastErrorLine",
                    "cat >/dev/null; echo first >&2; echo 'disk full' >&2; exit 3",
                    "sh exited with status 3: disk full"},
        // ffmpeg exits with status 0 when it cannot write the trailer; what
        // it logged at the error level fails the run.
        FailureCase{"ErrorLineWithStatusZero",
                    "cat >/dev/null; echo 'Error writing trailer: File too large' >&2; exit 0",
                    "sh reported an error: Error writing trailer: File too large"},
        FailureCase{"Killed", "cat >/dev/null; kill -9 $$", "sh was killed by signal 9 (Killed)"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST(EncoderProcess, ProgramThatStopsReadingFailsTheWrite) {
    std::signal(SIGPIPE, SIG_IGN);  // as the host does
    EncoderProcess process({"sh", "-c", "echo 'cannot open output' >&2; exit 1"}, "out.mp4");
    try {
        for (int i = 0; i < 64; ++i) {
            process.Write(Bytes(1 << 20));
        }
        FAIL() << "writes to a dead program succeeded";
    } catch (const OutputError& error) {
        EXPECT_EQ(error.file(), "out.mp4");
        EXPECT_STREQ(error.what(), "sh exited with status 1: cannot open output");
    }
}

}  // namespace
}  // namespace morvane::host
