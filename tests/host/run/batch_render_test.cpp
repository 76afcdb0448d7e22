// Many songs at once: each input becomes FOLDER/NAME.mp4, the same video a
// render of that input alone makes with the same options; an input that
// fails is named with its cause, gets no video, and fails the run; two
// inputs that would write the same file are refused before anything runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "host/output/wav_writer.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::Lines;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::VideoModule;

constexpr int kUsageError = 2;
constexpr int kInputError = 3;

// Each song its own pitch and pulse, so that no two videos are alike.
void WriteSong(const fs::path& file, double seconds, double pitch) {
    AudioClip clip;
    const auto frames = static_cast<std::size_t>(seconds * clip.sampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / clip.sampleRate;
        const double pulse = 0.5 + 0.45 * std::sin(2 * 3.141592653589793 * (pitch / 200) * t);
        const auto sample = static_cast<float>(pulse * std::sin(2 * 3.141592653589793 * pitch * t));
        clip.left.push_back(sample);
        clip.right.push_back(0.5F * sample);
    }
    WriteWav(clip, file);
}

// Options that change every frame, so that a child that did not get them
// would draw other pictures.
const std::vector<std::string> kOptions = {
    "--module", VideoModule(), "--size", "80x48",        "--fps",   "25",       "--gain",
    "3",        "--spectrum",  "db",     "--background", "#102030", "--preset", "ultrafast",
    "--crf",    "0",           "-q"};

std::vector<std::string> Command(std::vector<std::string> words) {
    words.insert(words.begin(), {MORVANE_PROGRAM, "render"});
    words.insert(words.end(), kOptions.begin(), kOptions.end());
    return words;
}

std::string Frames(const fs::path& video) {
    const ProgramResult result = RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i",
                                             "file:" + video.string(), "-f", "framemd5", "-"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out;
}

TEST(BatchRender, EachInputAsItsOwnRenderWouldMakeIt) {
    ScratchFolder scratch;
    const fs::path a = scratch.path() / "a.wav";
    const fs::path b = scratch.path() / "b.wav";
    const fs::path c = scratch.path() / "c.wav";
    WriteSong(a, 1.5, 220);
    WriteSong(b, 2.0, 330);
    WriteSong(c, 1.0, 440);
    const fs::path out = scratch.path() / "videos";  // made by the run
    const fs::path list = scratch.path() / "more.txt";
    std::ofstream(list) << "# the third\n\n" << c.string() << "\n";
    const ProgramResult batch = RunProgram(
        Command({a.string(), b.string(), "--list", list.string(), "-o", out.string() + "/"}));
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_EQ(batch.err, "");
    EXPECT_EQ(ScratchFolder::Entries(out), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
    for (const fs::path& song : {a, b, c}) {
        const fs::path alone = scratch.path() / (song.stem().string() + "-alone.mp4");
        ASSERT_EQ(RunProgram(Command({song.string(), "-o", alone.string()})).exitStatus, 0);
        EXPECT_EQ(Frames(out / (song.stem().string() + ".mp4")), Frames(alone)) << song;
    }
}

TEST(BatchRender, FailedInputsNamedWithoutVideoTheOthersFinished) {
    ScratchFolder scratch;
    const fs::path good = scratch.path() / "good.wav";
    const fs::path bad = scratch.path() / "bad.wav";
    const fs::path missing = scratch.path() / "missing.wav";
    WriteSong(good, 1.0, 220);
    std::ofstream(bad) << "not audio at all";
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    const ProgramResult result = RunProgram(
        Command({bad.string(), good.string(), missing.string(), "-o", out.string(), "-j", "2"}));
    EXPECT_EQ(result.exitStatus, kInputError) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 3u) << result.err;
    // One line for each failed input as it fails, in whichever order they
    // end, then the summary in the order of the inputs.
    std::vector<std::string> failed(lines.begin(), lines.end() - 1);
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed[0].rfind("morvane: " + bad.string() + ": ", 0), 0u) << failed[0];
    EXPECT_EQ(failed[1].rfind("morvane: " + missing.string() + ": ", 0), 0u) << failed[1];
    EXPECT_EQ(lines.back(), "morvane: render: 2 of 3 inputs failed (" + bad.string() + ", " +
                                missing.string() + "); no video was written for them");
    EXPECT_EQ(ScratchFolder::Entries(out), std::vector<std::string>{"good.mp4"});
}

TEST(BatchRender, TwoInputsOfOneNameRefusedBeforeAnything) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path() / "x");
    fs::create_directory(scratch.path() / "y");
    const fs::path first = scratch.path() / "x" / "song.wav";
    const fs::path second = scratch.path() / "y" / "song.flac";
    WriteSong(first, 1.0, 220);
    WriteSong(second, 1.0, 330);
    const fs::path out = scratch.path() / "out";
    const ProgramResult result =
        RunProgram(Command({first.string(), second.string(), "-o", out.string()}));
    EXPECT_EQ(result.exitStatus, kUsageError) << result.err;
    EXPECT_EQ(
        Lines(result.err),
        std::vector<std::string>{"morvane: " + second.string() +
                                 ": would be written to the same song.mp4 as " + first.string()});
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace morvane::host
