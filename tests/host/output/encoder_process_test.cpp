// EncoderProcess's own rules over ChildProcess: what counts as a failed
// encode, and how each failure is named. How the child is started,
// signalled and reaped is tested in child_process_test.cpp.
#include "host/output/encoder_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "host/output/output_error.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

using morvane::testing::ScratchFolder;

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

// The file holds exactly these bytes.
void ExpectFileHolds(const std::filesystem::path& path, const std::vector<std::byte>& want) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> got{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(),
                           [](char a, std::byte b) { return static_cast<std::byte>(a) == b; }));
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

// Lent frames: the pipe holds the buffers' own pages, so a buffer must not
// come round again while the pipe still holds it. Here the reader waits
// until every frame is in the pipe, and only then reads: each must arrive as
// it was made, none overwritten by a later one.
TEST(EncoderProcess, LentFramesArriveAsMadeWhileThePipeHoldsThem) {
    ScratchFolder folder;
    const std::filesystem::path go = folder.path() / "go";
    const std::filesystem::path out = folder.path() / "out";
    EncoderProcess process(
        {"sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; exec cat > \"$1\"", go, out},
        "out.mp4");
    // Frames that are no multiple of a page, few enough that the pipe holds
    // them all however the pages are cut.
    constexpr std::size_t kFrameBytes = 100000;
    const std::size_t frames = static_cast<std::size_t>(process.pipeBytes()) / kFrameBytes / 2;
    ASSERT_GE(frames, 2u);
    std::vector<std::byte> want;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const std::span<std::byte> buffer = process.FrameBuffer(kFrameBytes);
        ASSERT_EQ(buffer.size(), kFrameBytes);
        std::fill(buffer.begin(), buffer.end(), static_cast<std::byte>(frame + 1));
        process.WriteLent(buffer);
        want.insert(want.end(), buffer.begin(), buffer.end());
    }
    std::ofstream{go};
    process.Finish();
    ExpectFileHolds(out, want);
}

// Every buffer comes round again only after a pipe's capacity of others,
// and only a bounded number of them is ever made.
TEST(EncoderProcess, FrameBuffersComeRoundAfterAPipesCapacity) {
    for (const std::size_t bytes : {std::size_t{4096}, std::size_t{100000}, std::size_t{3 << 20}}) {
        EncoderProcess encoder({"sh", "-c", "exec cat > /dev/null"}, "out.mp4");
        const std::size_t capacity = static_cast<std::size_t>(encoder.pipeBytes());
        std::vector<const std::byte*> taken;
        for (int frame = 0; frame < 600; ++frame) {
            const std::span<std::byte> buffer = encoder.FrameBuffer(bytes);
            const auto last = std::find(taken.rbegin(), taken.rend(), buffer.data());
            if (last != taken.rend()) {
                // The buffers taken since this one was last.
                const auto between = static_cast<std::size_t>(last - taken.rbegin());
                ASSERT_GE(between * bytes, capacity) << bytes << " bytes, frame " << frame;
            }
            taken.push_back(buffer.data());
            encoder.WriteLent(buffer);
        }
        encoder.Finish();
        std::sort(taken.begin(), taken.end());
        const auto made =
            static_cast<std::size_t>(std::unique(taken.begin(), taken.end()) - taken.begin());
        EXPECT_EQ(made, (capacity + bytes - 1) / bytes + 1 + kFramesAhead) << bytes << " bytes";
    }
}

// Frame `frame` of `bytes`: no two frames alike, nor two places in one
// (a frame written twice, or a part out of place, shows).
void FillFrame(std::span<std::byte> buffer, std::size_t frame) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::byte>((frame * 131 + i * 7 + i / 4093) & 0xFF);
    }
}

struct FramesCase {
    std::string name;
    std::size_t frameBytes;
    std::size_t frames;
    bool lent;           // WriteLent into FrameBuffer's buffer, else Write of a copy
    std::string reader;  // writes what it reads to "$0"
};

void PrintTo(const FramesCase& c, std::ostream* out) {
    *out << c.name;
}

class FramesThroughThePipe : public ::testing::TestWithParam<FramesCase> {};

// The frames go in from a thread of their own while the next are made:
// every byte arrives, in order, however fast the encoder reads and however
// many times the buffers come round.
TEST_P(FramesThroughThePipe, ArriveWholeAndInOrder) {
    const FramesCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path out = folder.path() / "out";
    EncoderProcess process({"sh", "-c", c.reader, out}, "out.mp4");
    std::vector<std::byte> want;
    std::vector<std::byte> made(c.frameBytes);
    for (std::size_t frame = 0; frame < c.frames; ++frame) {
        if (c.lent) {
            const std::span<std::byte> buffer = process.FrameBuffer(c.frameBytes);
            FillFrame(buffer, frame);
            process.WriteLent(buffer);
        } else {
            FillFrame(made, frame);
            process.Write(made);
            // The caller's bytes are free again at once.
            std::fill(made.begin(), made.end(), std::byte{0});
        }
        want.resize(want.size() + c.frameBytes);
        FillFrame(std::span<std::byte>(want).last(c.frameBytes), frame);
    }
    process.Finish();
    ExpectFileHolds(out, want);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FramesThroughThePipe,
    ::testing::Values(FramesCase{"SmallLent", 100000, 120, true, "exec cat > \"$0\""},
                      FramesCase{"LargeLent", 3 << 20, 12, true, "exec cat > \"$0\""},
                      FramesCase{"LargeCopied", 3 << 20, 12, false, "exec cat > \"$0\""},
                      // A reader that stops for a while with the pipe full: the host
                      // runs ahead as far as it may meanwhile, and must not make a frame
                      // in a buffer whose bytes the pipe still holds.
                      FramesCase{"LargeLentPausingReader", 3 << 20, 12, true,
                                 "head -c 2621440 > \"$0\"; sleep 1; exec cat >> \"$0\""},
                      FramesCase{"SmallCopiedPausingReader", 100000, 120, false,
                                 "head -c 2621440 > \"$0\"; sleep 1; exec cat >> \"$0\""}),
    [](const ::testing::TestParamInfo<FramesCase>& param) { return param.param.name; });

// The threads of this process.
std::size_t ThreadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Destroyed while its frames' thread waits for a reader that never reads
// (an error elsewhere in the host), the process leaves no thread and no
// child behind, and does not wait for the reader.
TEST(EncoderProcess, DestroyedWhileItsFramesWaitLeavesNothing) {
    ::alarm(120);
    const std::size_t threads = ThreadCount();
    pid_t pid = -1;
    {
        EncoderProcess process({"sleep", "600"}, "out.mp4");
        pid = process.pid();
        // A frame larger than the pipe, then as many more as may wait.
        for (std::size_t frame = 0; frame <= kFramesAhead; ++frame) {
            process.Write(Bytes(3 << 20));
        }
        EXPECT_EQ(ThreadCount(), threads + 1);
    }
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_NE(::kill(pid, 0), 0) << "the encoder still runs";
    ::alarm(0);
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

class EarlyEndings : public ::testing::TestWithParam<FailureCase> {};

// An encoder that ends before it has read every frame (it failed, the disk
// is full, it was killed) fails the write that follows, promptly: once it
// has ended, within as many frames as may wait for the pipe, and with its
// own account of the failure. The frames' thread is gone then.
TEST_P(EarlyEndings, FailTheNextWritesWithTheirCause) {
    std::signal(SIGPIPE, SIG_IGN);  // as the host does
    ::alarm(120);
    const std::size_t threads = ThreadCount();
    constexpr std::size_t kFrameBytes = 1 << 20;
    const std::vector<std::byte> frame = Bytes(kFrameBytes);
    {
        EncoderProcess process({"sh", "-c", GetParam().script}, "out.mp4");
        const pid_t pid = process.pid();
        try {
            // More than the encoder reads (4 MiB) and the pipe holds.
            for (int i = 0; i < 8; ++i) {
                process.Write(frame);
            }
            siginfo_t ended{};
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);
            const std::size_t waiting =
                (static_cast<std::size_t>(process.pipeBytes()) + kFrameBytes - 1) / kFrameBytes +
                1 + kFramesAhead;
            for (std::size_t i = 0; i <= waiting; ++i) {
                process.Write(frame);
            }
            FAIL() << "the encoder's end went unreported";
        } catch (const OutputError& error) {
            EXPECT_EQ(error.file(), "out.mp4");
            EXPECT_EQ(error.what(), GetParam().cause);
        }
        EXPECT_EQ(ThreadCount(), threads);
    }
    ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EarlyEndings,
    ::testing::Values(
        FailureCase{"Status",
                    "head -c 4194304 >/dev/null; echo 'No space left on device' >&2; exit 1",
                    "sh exited with status 1: No space left on device"},
        FailureCase{"StatusZero", "head -c 4194304 >/dev/null; exit 0", "sh exited with status 0"},
        FailureCase{"Killed", "head -c 4194304 >/dev/null; kill -9 $$",
                    "sh was killed by signal 9 (Killed)"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

}  // namespace
}  // namespace morvane::host
