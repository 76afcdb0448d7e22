// A video rendered in segments side by side equals the video rendered in
// one piece: every decoded frame (lossless H.264, so the frames are the
// very pictures piped), their time stamps, the frame count, the durations
// and the sound; at any frame and call rate, into MP4 or Matroska, and for
// a file shorter than it states. A failing segment, a killed encoder, a
// failing sound track, a failing join and Ctrl-C leave nothing behind: no output, no segments,
// no process.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/output/wav_writer.h"
#include "host/run/segmented_render.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::ChildrenOf;
using morvane::testing::CutShort;
using morvane::testing::Lines;
using morvane::testing::ProgramOptions;
using morvane::testing::ProgramResult;
using morvane::testing::RunningProgram;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::VideoModule;

constexpr int kOutputError = 5;

// Each segment's length as the list of segments gives it, to the
// microsecond, rounded to the nearest: also at a rate whose parts are near
// 2^31, where a million times the frames times the denominator would not
// fit in 64 bits, and where the rounding carries into the seconds.
TEST(SegmentDuration, IsExactToTheMicrosecondAtAnyRate) {
    EXPECT_EQ(SegmentDurationText(600, 60), "10.000000");
    EXPECT_EQ(SegmentDurationText(1, FrameRate(30000, 1001)), "0.033367");
    EXPECT_EQ(SegmentDurationText(0, 25), "0.000000");
    EXPECT_EQ(SegmentDurationText(7200, FrameRate(2147483647, 2147483646)), "7199.999997");
    EXPECT_EQ(SegmentDurationText(1, FrameRate(2000001, 2000000)), "1.000000");
}

// A tone that swells and glides, so that the ball turns unevenly and the
// curves move: a frame in the wrong state would show.
void WriteMusic(const fs::path& file, double seconds) {
    AudioClip clip;
    const auto frames = static_cast<std::size_t>(seconds * clip.sampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / clip.sampleRate;
        const double swell = 0.5 + 0.45 * std::sin(2 * 3.141592653589793 * 0.9 * t);
        const double low = std::sin(2 * 3.141592653589793 * (80 + 40 * t) * t);
        const double high = std::sin(2 * 3.141592653589793 * (2000 + 700 * t) * t);
        clip.left.push_back(static_cast<float>(swell * (0.7 * low + 0.2 * high)));
        clip.right.push_back(static_cast<float>(swell * (0.2 * low + 0.7 * high)));
    }
    WriteWav(clip, file);
}

std::vector<std::string> Render(const fs::path& audio, const fs::path& video,
                                const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {
        MORVANE_PROGRAM, "render",      audio.string(), "-o", video.string(),
        "--module",      VideoModule(), "--crf",        "0",  "--preset",
        "ultrafast",     "-q"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    if (std::find(more.begin(), more.end(), "--size") == more.end()) {
        arguments.insert(arguments.end(), {"--size", "96x64"});
    }
    return arguments;
}

std::string Output(const std::vector<std::string>& arguments) {
    const ProgramResult result = RunProgram(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out;
}

// Every decoded picture with its time stamp and duration (ffmpeg's framemd5).
std::string Frames(const fs::path& video) {
    return Output({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + video.string(),
                   "-map", "0:v:0", "-f", "framemd5", "-"});
}

// The decoded sound, sample for sample.
std::string Sound(const fs::path& video) {
    return Output({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + video.string(),
                   "-map", "0:a:0", "-f", "md5", "-"});
}

// The container's and the streams' durations and counts, and where each
// stream starts on the file's time line: its start time less the file's,
// where a player starts. The time line is what a viewer gets; where it
// lies is the muxer's choice: ffmpeg 7 keeps the sound's encoder delay
// before zero in a Matroska file it encodes the sound for, and shifts both
// streams past it when it copies the sound in from its own file.
std::string Lengths(const fs::path& video) {
    const std::vector<std::string> sections =
        Lines(Output({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                      "format=start_time,duration:stream=codec_type,nb_read_frames,duration,"
                      "time_base,start_time",
                      "-of", "compact", "file:" + video.string()}));
    constexpr std::string_view kStart = "|start_time=";
    double origin = 0;
    for (const std::string& section : sections) {
        if (const std::size_t at = section.find(kStart);
            section.starts_with("format|") && at != std::string::npos) {
            origin = std::stod(section.substr(at + kStart.size()));
        }
    }
    std::string lengths;
    for (std::string section : sections) {
        const std::size_t at = section.find(kStart);
        if (at != std::string::npos) {
            const std::size_t end = section.find('|', at + 1);
            const std::string value = section.substr(at + kStart.size(), end - at - kStart.size());
            char offset[32];
            std::snprintf(offset, sizeof offset, "%.6f", std::stod(value) - origin);
            section.replace(at, end - at,
                            section.starts_with("format|") ? "" : std::string(kStart) + offset);
        }
        lengths += section + "\n";
    }
    return lengths;
}

struct SegmentCase {
    std::string name;
    double seconds;
    std::string extension;
    std::string segments;
    std::vector<std::string> options;  // rates
};

void PrintTo(const SegmentCase& c, std::ostream* out) {
    *out << c.name;
}

class SegmentedRender : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentedRender, DecodesToTheFramesAndSoundOfARunInOnePiece) {
    const SegmentCase& c = GetParam();
    ScratchFolder folder;
    const fs::path audio = folder.path() / "music.wav";
    WriteMusic(audio, c.seconds);
    const fs::path whole = folder.path() / ("whole" + c.extension);
    const fs::path parts = folder.path() / ("parts" + c.extension);
    std::vector<std::string> one = c.options;
    one.insert(one.end(), {"--segments", "1"});
    std::vector<std::string> several = c.options;
    several.insert(several.end(), {"--segments", c.segments});
    ASSERT_EQ(RunProgram(Render(audio, whole, one)).exitStatus, 0);
    const ProgramResult split = RunProgram(Render(audio, parts, several));
    ASSERT_EQ(split.exitStatus, 0) << split.err;
    EXPECT_EQ(split.err, "");

    const std::string frames = Frames(whole);
    EXPECT_GT(Lines(frames).size(), 20u);
    EXPECT_EQ(Frames(parts), frames);
    EXPECT_EQ(Sound(parts), Sound(whole));
    EXPECT_EQ(Lengths(parts), Lengths(whole));
    EXPECT_EQ(ScratchFolder::Entries(folder.path()),
              (std::vector<std::string>{"music.wav", parts.filename(), whole.filename()}));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SegmentedRender,
    ::testing::Values(SegmentCase{"ThreeSegments", 3.0, ".mp4", "3", {"--fps", "30"}},
                      // Frame times that fall between the calls: the calls no frame shows
                      // come before a segment's first frame too.
                      SegmentCase{"FractionalRate", 3.0, ".mp4", "4", {"--fps", "30000/1001"}},
                      SegmentCase{"FewerFramesThanCalls", 3.0, ".mp4", "3", {"--fps", "24"}},
                      // One picture shown by several frames, a segment starting inside it.
                      SegmentCase{
                          "MoreFramesThanCalls", 2.0, ".mp4", "3", {"--fps", "50", "--rate", "20"}},
                      SegmentCase{"IntoMatroska", 3.0, ".mkv", "3", {"--fps", "30"}}),
    [](const ::testing::TestParamInfo<SegmentCase>& param) { return param.param.name; });

// A FLAC cut at 60 % states 4 s and holds about 2.4: the last of four
// segments starts past its end and draws nothing; the video is still the
// one-piece video, and the early end is told once.
TEST(SegmentedRenderOfAShortFile, EqualsTheRunInOnePieceAndWarnsOnce) {
    ScratchFolder folder;
    const fs::path wav = folder.path() / "music.wav";
    const fs::path flac = folder.path() / "music.flac";
    const fs::path cut = folder.path() / "cut.flac";
    WriteMusic(wav, 4.0);
    ASSERT_EQ(RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i",
                          "file:" + wav.string(), "file:" + flac.string()})
                  .exitStatus,
              0);
    CutShort(flac, cut, 0.6);
    const fs::path whole = folder.path() / "whole.mp4";
    const fs::path parts = folder.path() / "parts.mp4";
    const ProgramResult one = RunProgram(Render(cut, whole, {"--fps", "30", "--segments", "1"}));
    const ProgramResult split = RunProgram(Render(cut, parts, {"--fps", "30", "--segments", "4"}));
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    ASSERT_EQ(split.exitStatus, 0) << split.err;
    ASSERT_EQ(Lines(one.err).size(), 1u) << one.err;
    EXPECT_EQ(split.err, one.err);
    EXPECT_EQ(Frames(parts), Frames(whole));
    EXPECT_EQ(Sound(parts), Sound(whole));
}

// --- failures ----------------------------------------------------------

// A folder with an `ffmpeg` that runs the real one, except for the call
// whose arguments, or whose parent's (a segment's morvane, which names its
// segment's file), match `pattern`, which runs `instead` (sh).
fs::path FakeEncoder(const fs::path& folder, const std::string& pattern,
                     const std::string& instead) {
    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    std::ofstream(bin / "ffmpeg")
        << "#!/bin/sh\ncase \"$* $(tr '\\0' ' ' </proc/$PPID/cmdline)\" in *" << pattern << "*) "
        << instead << ";; esac\nexec /usr/bin/ffmpeg \"$@\"\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    return bin;
}

struct FailureCase {
    std::string name;
    std::string pattern;  // which encoder call fails: a part of its arguments
    std::string instead;
    std::string cause;  // the end of the one error line; OUTPUT stands for the output's path
};

// What an encoder that quotes the file it writes says when that fails, as
// ffmpeg does.
const std::string kQuotesItsOutput =
    "for word; do last=$word; done; echo \"Error writing trailer of $last: No space left on "
    "device\" >&2; exit 1";

// text with OUTPUT replaced by output.
std::string WithOutput(std::string text, const std::string& output) {
    if (const std::size_t at = text.find("OUTPUT"); at != std::string::npos) {
        text.replace(at, 6, output);
    }
    return text;
}

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class SegmentedRenderFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SegmentedRenderFails, OneLineExitFiveNothingLeft) {
    const FailureCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path bin = FakeEncoder(scratch.path(), c.pattern, c.instead);
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    const fs::path audio = scratch.path() / "music.wav";
    WriteMusic(audio, 3.0);
    ProgramOptions options;
    options.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
    const ProgramResult result =
        RunProgram(Render(audio, out / "v.mp4", {"--fps", "30", "--segments", "3"}), options);
    EXPECT_EQ(result.exitStatus, kOutputError) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    const std::string video = (out / "v.mp4").string();
    EXPECT_EQ(lines[0].rfind("morvane: " + video + ": ", 0), 0u) << lines[0];
    const std::string cause = WithOutput(c.cause, video);
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), cause.size())), cause);
    // The files of the run's own, reached through its descriptors, are
    // named as the output they make.
    EXPECT_EQ(lines[0].find("/proc/"), std::string::npos) << lines[0];
    EXPECT_EQ(ScratchFolder::Entries(out), std::vector<std::string>{}) << "output left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SegmentedRenderFails,
    ::testing::Values(
        FailureCase{"SegmentFails", "segment-0001", "echo 'No space left on device' >&2; exit 1",
                    "segment 2 of 3 (frames from 30) failed: ffmpeg exited with status 1: No "
                    "space left on device"},
        FailureCase{"SegmentQuotesItsFile", "segment-0001", kQuotesItsOutput,
                    "segment 2 of 3 (frames from 30) failed: ffmpeg exited with status 1: Error "
                    "writing trailer of OUTPUT: No space left on device"},
        FailureCase{"SegmentEncoderKilled", "segment-0002", "kill -9 $$",
                    "segment 3 of 3 (frames from 60) failed: ffmpeg was killed by signal 9 "
                    "(Killed)"},
        FailureCase{"SoundTrackFails", "0:a:0", "echo 'No space left on device' >&2; exit 1",
                    "ffmpeg exited with status 1: No space left on device"},
        FailureCase{"SoundTrackQuotesItsFile", "0:a:0", kQuotesItsOutput,
                    "ffmpeg exited with status 1: Error writing trailer of OUTPUT: No space left "
                    "on device"},
        FailureCase{"SoundTrackEncoderKilled", "0:a:0", "kill -9 $$",
                    "ffmpeg was killed by signal 9 (Killed)"},
        FailureCase{"JoinFails", "concat", "echo 'No space left on device' >&2; exit 1",
                    "ffmpeg exited with status 1: No space left on device"},
        FailureCase{"JoinQuotesItsFile", "concat", kQuotesItsOutput,
                    "ffmpeg exited with status 1: Error writing trailer of OUTPUT: No space left "
                    "on device"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

std::string CommandName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return !(stat >> pidText >> name >> state) || state == "Z";
}

TEST(SegmentedRenderStopped, CtrlCStopsEverySegmentAndItsEncoder) {
    ScratchFolder scratch;
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    const fs::path audio = scratch.path() / "music.wav";
    WriteMusic(audio, 60.0);
    RunningProgram program(Render(audio, out / "v.mp4", {"--segments", "3", "--size", "640x360"}));
    // Under way: every segment has started its encoder. Each morvane
    // process also has its module's process beside its encoder.
    std::vector<pid_t> processes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::size_t encoders = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        processes.clear();
        encoders = 0;
        for (const pid_t child : ChildrenOf(program.pid())) {
            processes.push_back(child);
            for (const pid_t grandchild : ChildrenOf(child)) {
                processes.push_back(grandchild);
                if (CommandName(grandchild) == "ffmpeg") {
                    ++encoders;
                }
            }
        }
        if (encoders == 3) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(encoders, 3u) << "the segments never started their encoders";
    kill(program.pid(), SIGINT);
    const ProgramResult result = program.Wait();
    EXPECT_EQ(result.exitStatus, 128 + SIGINT) << result.err;
    EXPECT_EQ(Lines(result.err), std::vector<std::string>{"morvane: stopped by SIGINT; nothing "
                                                          "written"});
    EXPECT_EQ(ScratchFolder::Entries(out), std::vector<std::string>{}) << "output left behind";
    for (const pid_t pid : processes) {
        for (int i = 0; i < 200 && !Gone(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(Gone(pid)) << "process " << pid << " still running";
    }
}

}  // namespace
}  // namespace morvane::host
