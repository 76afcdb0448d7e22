// The morvane program under bad input and failing output: files that are
// empty, truncated, random bytes, folders, WAV headers with 0 channels or
// absurd rates; output folders that are missing or cannot be written; a
// write past the file-size limit; an encoder that dies mid-way; Ctrl-C,
// SIGTERM or a hang-up during a render. Each run must end on its own within a time limit, with
// exactly one line on standard error ("morvane: SUBJECT: cause"), the exit
// status of its kind, and nothing new in the output folder, hidden
// temporary files included.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/output/video_formats.h"
#include "tests/host/support/bounded_run.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::BoundedResult;
using morvane::testing::ExpectCleanFailure;
using morvane::testing::Lines;
using morvane::testing::ProcessGone;
using morvane::testing::ProgramOptions;
using morvane::testing::ProgramResult;
using morvane::testing::RunBounded;
using morvane::testing::RunningProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::WithPermissionChecks;
using morvane::testing::WriteTone;

// Exit statuses of the morvane program (docs/host.md).
constexpr int kInputError = 3;
constexpr int kOutputError = 5;
constexpr int kStoppedBySigint = 128 + SIGINT;

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

// A 16-bit PCM WAV header with the given channel count and rate, followed
// by `dataBytes` bytes of quiet samples.
std::string WavWithHeader(std::uint32_t channels, std::uint32_t rate, std::uint32_t dataBytes) {
    std::string wav = "RIFF";
    PutLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2);  // PCM
    PutLittleEndian(wav, channels, 2);
    PutLittleEndian(wav, rate, 4);
    PutLittleEndian(wav, rate * channels * 2, 4);  // byte rate, wrapping as a header may
    PutLittleEndian(wav, channels * 2, 2);
    PutLittleEndian(wav, 16, 2);
    wav += "data";
    PutLittleEndian(wav, dataBytes, 4);
    wav += std::string(dataBytes, '\x01');
    return wav;
}

std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng());
    }
    return bytes;
}

std::string Module() {
    return MORVANE_REAL_MODULE;
}

// --- bad audio input -----------------------------------------------------

struct BadInputCase {
    std::string name;
    std::string file;   // name of the input in the case's folder
    std::string bytes;  // its contents; a folder when "<folder>"
    std::string cause;  // part of the error line
};

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class HostBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(HostBadInput, OneLineErrorAndNoOutput) {
    const BadInputCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path input = scratch.path() / c.file;
    if (c.bytes == "<folder>") {
        fs::create_directory(input);
    } else {
        WriteBytes(input, c.bytes);
    }
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"render", input.string(), "-o", (out / "a.mp4").string()},
          std::vector<std::string>{"snapshot", input.string(), "--at", "0", "-o",
                                   (out / "a.png").string()},
          std::vector<std::string>{"frames", input.string(), "-o", (out / "frames").string()}}) {
        std::vector<std::string> command = {MORVANE_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"--module", Module(), "-q"});
        SCOPED_TRACE(arguments[0]);
        ExpectCleanFailure(RunBounded(command, {}), kInputError, input.string(), c.cause, out, {});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostBadInput,
    ::testing::Values(
        BadInputCase{"EmptyFile", "empty.wav", "", "empty"},
        BadInputCase{"TruncatedHeader", "truncated.wav",
                     WavWithHeader(2, 44100, 4000).substr(0, 30), "not an audio file"},
        BadInputCase{"RandomBytesWav", "noise.wav", RandomBytes(5000, 1), "not an audio file"},
        BadInputCase{"RandomBytesFlac", "noise.flac", RandomBytes(5000, 2), "not an audio file"},
        BadInputCase{"FolderAsInput", "folder.wav", "<folder>", "is a directory"},
        BadInputCase{"ZeroChannels", "mute.wav", WavWithHeader(0, 44100, 4000), ""},
        BadInputCase{"AbsurdRate", "fast.wav", WavWithHeader(2, 4000000000u, 4000), ""},
        BadInputCase{"RateOfOneHertz", "slow.wav", WavWithHeader(2, 1, 4000), "sample rate"}),
    [](const ::testing::TestParamInfo<BadInputCase>& param) { return param.param.name; });

// Random bytes named .mp3: libsndfile's MP3 decoder (libmpg123) prints its
// own "Note: Illegal Audio-MPEG-Header ... / Trying to resync..." lines to
// standard error from inside the morvane process unless the host keeps it
// quiet; only morvane's own line may appear.
TEST(HostBadInputMp3, RandomBytesNamedMp3GiveOneLine) {
    ScratchFolder scratch;
    const fs::path input = scratch.path() / "noise.mp3";
    WriteBytes(input, RandomBytes(5000, 3));
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    ExpectCleanFailure(RunBounded({MORVANE_PROGRAM, "snapshot", input.string(), "--at", "0", "-o",
                                   (out / "a.png").string(), "--module", Module(), "-q"},
                                  {}),
                       kInputError, input.string(), "not an audio file", out, {});
}

// --- output that cannot be written ---------------------------------------

class HostBadOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        input_ = scratch_.path() / "tone.wav";
        WriteTone(input_, 1.0);
        out_ = scratch_.path() / "out";
        fs::create_directory(out_);
    }

    std::vector<std::string> Command(std::vector<std::string> arguments,
                                     const std::string& size = "64x48") const {
        arguments.insert(arguments.begin(), MORVANE_PROGRAM);
        arguments.insert(arguments.end(), {"--module", Module(), "-q", "--size", size});
        return arguments;
    }

    // Options that put an "ffmpeg" running the shell script body first on
    // PATH.
    ProgramOptions FakeEncoder(const std::string& body) const {
        const fs::path bin = scratch_.path() / "bin";
        fs::create_directories(bin);
        WriteBytes(bin / "ffmpeg", "#!/bin/sh\n" + body);
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        ProgramOptions options;
        options.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
        return options;
    }

    ScratchFolder scratch_;
    fs::path input_;
    fs::path out_;
};

// command run by the program that wrapper starts (env, nohup, prlimit).
std::vector<std::string> Under(std::vector<std::string> wrapper,
                               const std::vector<std::string>& command) {
    wrapper.insert(wrapper.end(), command.begin(), command.end());
    return wrapper;
}

// The shell lines that leave "junk" where ffmpeg writes its output: the
// last argument, after the "file:" prefix.
constexpr const char* kWriteJunk = "for last; do :; done\nprintf junk > \"${last#file:}\"\n";

TEST_F(HostBadOutput, OutputFolderThatDoesNotExist) {
    const fs::path target = out_ / "missing" / "a.png";
    ExpectCleanFailure(
        RunBounded(Command({"snapshot", input_.string(), "--at", "0", "-o", target.string()}), {}),
        kOutputError, target.string(), "", out_, {});
}

TEST_F(HostBadOutput, OutputFolderThatCannotBeWritten) {
    const fs::path folder = out_ / "locked";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    for (const char* name : {"a.png", "a.mp4"}) {
        const fs::path target = folder / name;
        const std::string command = std::string(name).ends_with(".png") ? "snapshot" : "render";
        std::vector<std::string> arguments = {command, input_.string(), "-o", target.string()};
        if (command == "snapshot") {
            arguments.insert(arguments.begin() + 2, {"--at", "0"});
        }
        ExpectCleanFailure(RunBounded(WithPermissionChecks(Command(arguments)), {}), kOutputError,
                           target.string(), "", folder, {});
    }
    fs::permissions(folder, fs::perms::owner_all);
}

// A write past the file-size limit (RLIMIT_FSIZE, set by prlimit for the
// run) fails; the limit is above the length of the error line, which goes
// to a file of the same process. `subject` starts the error line (frames
// names the frame file inside the folder).
void ExpectFileSizeLimitFailure(const std::vector<std::string>& morvane,
                                const std::string& limitBytes, const std::string& subject,
                                const fs::path& out) {
    std::vector<std::string> command = {"/usr/bin/prlimit", "--fsize=" + limitBytes};
    command.insert(command.end(), morvane.begin(), morvane.end());
    const BoundedResult run = RunBounded(command, {});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.result.exitStatus, kOutputError) << run.result.err;
    const std::vector<std::string> lines = Lines(run.result.err);
    ASSERT_EQ(lines.size(), 1u) << run.result.err;
    EXPECT_EQ(lines[0].rfind("morvane: " + subject, 0), 0u) << lines[0];
    EXPECT_TRUE(ScratchFolder::Entries(out).empty()) << "output left behind";
}

// In morvane itself: the PNG writers.
TEST_F(HostBadOutput, WritePastTheFileSizeLimitInMorvane) {
    const fs::path png = out_ / "a.png";
    ExpectFileSizeLimitFailure(
        Command({"snapshot", input_.string(), "--at", "0.5", "-o", png.string()}, "320x240"),
        "1000", png.string(), out_);
    const fs::path frames = out_ / "frames";
    ExpectFileSizeLimitFailure(
        Command({"frames", input_.string(), "-o", frames.string()}, "320x240"), "1000",
        frames.string(), out_);
}

// In the encoder, which inherits the limit.
TEST_F(HostBadOutput, WritePastTheFileSizeLimitInTheEncoder) {
    const fs::path video = out_ / "a.mp4";
    ExpectFileSizeLimitFailure(
        Command({"render", input_.string(), "-o", video.string()}, "1280x720"), "20000",
        video.string(), out_);
}

// The same for a small video, where the limit is first met while ffmpeg
// writes the trailer: with SIGXFSZ ignored it logs the error and exits with
// status 0, which must not let a truncated file into place.
TEST_F(HostBadOutput, WritePastTheFileSizeLimitInTheEncoderSmallVideo) {
    const fs::path video = out_ / "a.mp4";
    ExpectFileSizeLimitFailure(
        Command({"render", input_.string(), "-o", video.string()}, "320x240"), "20000",
        video.string(), out_);
}

// --- the encoder dies ----------------------------------------------------

// An "ffmpeg" first on PATH that takes some of the frames and then exits,
// or kills itself, as an encoder that crashes mid-way would.
struct EncoderEnding {
    std::string name;
    std::string shell;  // what the fake encoder does after reading 64 KiB
    std::string cause;  // how the error line tells it; OUTPUT stands for the output's path
};

void PrintTo(const EncoderEnding& e, std::ostream* out) {
    *out << e.name;
}

class HostEncoderDies : public HostBadOutput,
                        public ::testing::WithParamInterface<EncoderEnding> {};

TEST_P(HostEncoderDies, RenderFailsAndLeavesNothing) {
    const ProgramOptions options =
        FakeEncoder("head -c 65536 >/dev/null\n" + GetParam().shell + "\n");
    const fs::path target = out_ / "a.mp4";
    // 6.9 MB of frames, more than the encoder's pipe holds: the host is
    // still writing when the encoder ends, whatever the timing.
    std::string cause = GetParam().cause;
    if (const std::size_t at = cause.find("OUTPUT"); at != std::string::npos) {
        cause.replace(at, 6, target.string());
    }
    const BoundedResult run =
        RunBounded(Command({"render", input_.string(), "-o", target.string()}, "320x240"), options);
    ExpectCleanFailure(run, kOutputError, target.string(), cause, out_, {});
    // The encoder writes the output through the host's descriptor; its
    // messages name the output.
    EXPECT_EQ(run.result.err.find("/proc/"), std::string::npos) << run.result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, HostEncoderDies,
    ::testing::Values(EncoderEnding{"Exits1", "exit 1", "ffmpeg exited with status 1"},
                      EncoderEnding{"Killed", "kill -9 $$", "ffmpeg was killed by signal 9"},
                      EncoderEnding{"QuotesItsOutput",
                                    "for word; do last=$word; done\n"
                                    "echo \"Error writing trailer of $last: No space left\" >&2\n"
                                    "exit 1",
                                    "ffmpeg exited with status 1: Error writing trailer of OUTPUT: "
                                    "No space left"},
                      // It stopped reading: the frames it never took fail the run.
                      EncoderEnding{"Exits0", "exit 0", "ffmpeg exited with status 0"}),
    [](const ::testing::TestParamInfo<EncoderEnding>& param) { return param.param.name; });

// --- an encoder that claims success --------------------------------------

// An "ffmpeg" that takes every frame and all the sound, writes "junk" where
// the video should be and exits with status 0: the check of the finished
// file fails the run, whatever the container.
class HostEncoderClaimsSuccess : public HostBadOutput,
                                 public ::testing::WithParamInterface<std::string> {};

TEST_P(HostEncoderClaimsSuccess, JunkIsNeverCommitted) {
    const ProgramOptions options = FakeEncoder("cat <&3 >/dev/null & cat >/dev/null\nwait\n" +
                                               std::string(kWriteJunk) + "exit 0\n");
    const fs::path target = out_ / ("a" + GetParam());
    ExpectCleanFailure(
        RunBounded(Command({"render", input_.string(), "-o", target.string()}), options),
        kOutputError, target.string(), "ffmpeg reported success, but", out_, {});
}

std::vector<std::string> EveryVideoExtension() {
    std::vector<std::string> extensions;
    for (const VideoFormat& format : VideoFormats()) {
        extensions.emplace_back(format.extension);
    }
    return extensions;
}

INSTANTIATE_TEST_SUITE_P(Containers, HostEncoderClaimsSuccess,
                         ::testing::ValuesIn(EveryVideoExtension()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param.substr(1);
                         });

// --- what a parent hands down --------------------------------------------

// With SIGCHLD inherited as ignored the system reaps the encoder by itself;
// morvane must still learn how it ended, in success and in failure.
TEST_F(HostBadOutput, ChildSignalInheritedAsIgnored) {
    const fs::path video = out_ / "a.mkv";
    const std::vector<std::string> render =
        Under({"/usr/bin/env", "--ignore-signal=CHLD"},
              Command({"render", input_.string(), "-o", video.string()}));
    const BoundedResult good = RunBounded(render, {});
    EXPECT_EQ(good.result.exitStatus, 0) << good.result.err;
    EXPECT_EQ(ScratchFolder::Entries(out_), std::vector<std::string>{"a.mkv"});
    fs::remove(video);

    ExpectCleanFailure(RunBounded(render, FakeEncoder(std::string(kWriteJunk) + "kill -9 $$\n")),
                       kOutputError, video.string(), "ffmpeg was killed by signal 9", out_, {});
}

// --- Ctrl-C --------------------------------------------------------------

// Whether `pid` holds a file of `folder` open: an unnamed temporary output
// (O_TMPFILE) is nowhere in the folder's listing, only among the
// descriptors of the host, which shows it as "FOLDER/#INODE (deleted)".
bool HoldsFileIn(pid_t pid, const fs::path& folder) {
    std::error_code error;
    const std::string prefix = fs::canonical(folder, error).string() + "/";
    for (const fs::directory_entry& fd :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd.path(), unreadable).string().starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Waits until the render is under way (the encoder runs and the temporary
// output exists, named in the folder or held unnamed), sends the signal and
// returns the encoders it saw.
std::vector<pid_t> SignalWhenRendering(RunningProgram& program, const fs::path& out,
                                       int signalNumber) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           (program.Children().empty() ||
            (ScratchFolder::Entries(out).empty() && !HoldsFileIn(program.pid(), out)))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<pid_t> encoders = program.Children();
    kill(program.pid(), signalNumber);
    return encoders;
}

// Ctrl-C, a kill and a closed terminal all stop a render the same way.
struct StopSignal {
    std::string name;
    int signalNumber;
};

void PrintTo(const StopSignal& s, std::ostream* out) {
    *out << s.name;
}

class HostStopped : public HostBadOutput, public ::testing::WithParamInterface<StopSignal> {};

TEST_P(HostStopped, DuringRenderLeavesNothing) {
    const StopSignal& stop = GetParam();
    WriteTone(input_, 120.0);
    const fs::path target = out_ / "a.mp4";
    std::vector<pid_t> encoders;
    const BoundedResult run =
        RunBounded(Command({"render", input_.string(), "-o", target.string()}), {},
                   [&](RunningProgram& program) {
                       encoders = SignalWhenRendering(program, out_, stop.signalNumber);
                   });
    EXPECT_FALSE(encoders.empty()) << "the render never started its encoder";
    ExpectCleanFailure(run, 128 + stop.signalNumber, "", "stopped by " + stop.name, out_, {});
    for (const pid_t encoder : encoders) {
        for (int i = 0; i < 200 && !ProcessGone(encoder); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ProcessGone(encoder)) << "encoder " << encoder << " still running";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, HostStopped,
                         ::testing::Values(StopSignal{"SIGINT", SIGINT},
                                           StopSignal{"SIGTERM", SIGTERM},
                                           StopSignal{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<StopSignal>& param) {
                             return param.param.name;
                         });

// A signal inherited as ignored or blocked. Ctrl-C stays ignored when the
// parent ignored it (a script's background command); SIGTERM always stops
// a run, and a blocked signal is unblocked.
struct InheritedSignal {
    std::string name;
    std::string envOption;  // how env(1) hands it down
    int signalNumber;
    bool stops;
};

void PrintTo(const InheritedSignal& s, std::ostream* out) {
    *out << s.name;
}

class HostInheritedSignal : public HostBadOutput,
                            public ::testing::WithParamInterface<InheritedSignal> {};

TEST_P(HostInheritedSignal, StopsOrNotAsTheParentMeant) {
    const InheritedSignal& inherited = GetParam();
    WriteTone(input_, inherited.stops ? 120.0 : 3.0);
    const fs::path target = out_ / "a.mp4";
    const BoundedResult run =
        RunBounded(Under({"/usr/bin/env", inherited.envOption},
                         Command({"render", input_.string(), "-o", target.string()})),
                   {}, [&](RunningProgram& program) {
                       SignalWhenRendering(program, out_, inherited.signalNumber);
                   });
    if (inherited.stops) {
        ExpectCleanFailure(run, 128 + inherited.signalNumber, "", "stopped by", out_, {});
    } else {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(ScratchFolder::Entries(out_), std::vector<std::string>{"a.mp4"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HostInheritedSignal,
    ::testing::Values(InheritedSignal{"IgnoredSigint", "--ignore-signal=INT", SIGINT, false},
                      InheritedSignal{"IgnoredSigterm", "--ignore-signal=TERM", SIGTERM, true},
                      InheritedSignal{"BlockedSigint", "--block-signal=INT", SIGINT, true},
                      InheritedSignal{"BlockedSigterm", "--block-signal=TERM", SIGTERM, true}),
    [](const ::testing::TestParamInfo<InheritedSignal>& param) { return param.param.name; });

// Started under nohup (SIGHUP ignored), a render outlives its terminal.
TEST_F(HostBadOutput, HangUpUnderNohupIsIgnored) {
    WriteTone(input_, 3.0);
    const fs::path target = out_ / "a.mp4";
    const std::vector<std::string> command =
        Under({"/usr/bin/nohup"}, Command({"render", input_.string(), "-o", target.string()}));
    const BoundedResult run = RunBounded(command, {}, [&](RunningProgram& program) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline &&
               ScratchFolder::Entries(out_).empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(program.pid(), SIGHUP);
    });
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(ScratchFolder::Entries(out_), std::vector<std::string>{"a.mp4"});
}

// A Ctrl-C while ffmpeg decodes: ffmpeg runs in a process group of its
// own, so the signal reaches only morvane, which must stop it at once
// rather than wait for it. The stand-in ffmpeg sends the signal itself
// and then would decode for ten minutes.
TEST_F(HostBadOutput, CtrlCWhileFfmpegDecodes) {
    const fs::path input = scratch_.path() / "clip.m4a";
    WriteBytes(input, RandomBytes(5000, 4));
    const fs::path bin = scratch_.path() / "bin";
    fs::create_directory(bin);
    const fs::path pidFile = scratch_.path() / "ffmpeg.pid";
    WriteBytes(bin / "ffmpeg", "#!/bin/sh\necho $$ > '" + pidFile.string() +
                                   "'\nkill -INT $PPID\nexec sleep 600\n");
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    ProgramOptions options;
    options.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
    const fs::path target = out_ / "a.png";
    const BoundedResult run = RunBounded(
        Command({"snapshot", input.string(), "--at", "0", "-o", target.string()}), options);
    ExpectCleanFailure(run, kStoppedBySigint, "", "SIGINT", out_, {});
    pid_t ffmpeg = 0;
    std::ifstream(pidFile) >> ffmpeg;
    ASSERT_GT(ffmpeg, 0);
    EXPECT_TRUE(ProcessGone(ffmpeg)) << "ffmpeg " << ffmpeg << " still running";
}

}  // namespace
}  // namespace morvane::host
