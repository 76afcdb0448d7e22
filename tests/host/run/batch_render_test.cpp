// Many songs at once: each input becomes FOLDER/NAME.mp4, the same video a
// render of that input alone makes with the same options; an input that
// fails is named with its cause, gets no video, and fails the run; two
// inputs that would write the same file are refused before anything runs.
// What each song's run says reaches the user, named by its song; what
// concerns them all (the settings file) is said once, before them. A
// folder renamed or re-pointed during the run still gets every video.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/output/wav_writer.h"
#include "tests/host/support/module_faults.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::CutShort;
using morvane::testing::Lines;
using morvane::testing::ProcessGone;
using morvane::testing::ProgramOptions;
using morvane::testing::ProgramResult;
using morvane::testing::RunningProgram;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::TestModule;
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

// An album: a.wav and c.wav whole, b.flac cut short (its stated length
// longer than what decodes), and a settings file with one mistake.
struct Album {
    fs::path a, b, c, settings;

    explicit Album(const fs::path& folder)
        : a(folder / "a.wav"),
          b(folder / "b.flac"),
          c(folder / "c.wav"),
          settings(folder / "mistake.ini") {
        WriteSong(a, 1.0, 220);
        WriteSong(c, 1.0, 440);
        const fs::path whole = folder / "b-whole.wav";
        const fs::path flac = folder / "b-whole.flac";
        WriteSong(whole, 2.0, 330);
        EXPECT_EQ(RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i",
                              "file:" + whole.string(), "file:" + flac.string()})
                      .exitStatus,
                  0);
        CutShort(flac, b, 0.5);
        std::ofstream(settings) << "[Morvane]\nDrawRatio=abc\n";
    }
};

// The settings file's warning once, first; the damaged song's line as a
// render of it alone gives it; a closing line naming the song that gave a
// warning; every video written.
TEST(BatchRender, WarningsOfTheRunOnceAndOfEachSongNamedByIt) {
    ScratchFolder scratch;
    const Album album(scratch.path());
    const fs::path out = scratch.path() / "out";
    const ProgramResult batch =
        RunProgram(Command({album.a.string(), album.b.string(), album.c.string(), "-o",
                            out.string() + "/", "--settings", album.settings.string(), "-j", "2"}));
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    const ProgramResult alone =
        RunProgram(Command({album.b.string(), "-o", (scratch.path() / "b.mp4").string()}));
    ASSERT_EQ(alone.exitStatus, 0) << alone.err;
    ASSERT_EQ(Lines(alone.err).size(), 1u) << alone.err;

    const std::vector<std::string> lines = Lines(batch.err);
    ASSERT_EQ(lines.size(), 3u) << batch.err;
    EXPECT_EQ(lines[0].rfind("morvane: " + album.settings.string() + ": line 2: ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], Lines(alone.err)[0]);
    EXPECT_EQ(lines[1].rfind("morvane: " + album.b.string() + ": decoding stopped at ", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2], "morvane: render: 1 of 3 inputs gave warnings (" + album.b.string() +
                            "); their videos were written");
    EXPECT_EQ(ScratchFolder::Entries(out), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
}

// With a song that fails too: its line as it fails, and the closing line
// names both the failed song and the one with a warning.
TEST(BatchRender, SummaryNamesFailedSongsAndThoseWithWarnings) {
    ScratchFolder scratch;
    const Album album(scratch.path());
    const fs::path bad = scratch.path() / "bad.wav";
    std::ofstream(bad) << "not audio at all";
    const fs::path out = scratch.path() / "out";
    const ProgramResult result =
        RunProgram(Command({album.a.string(), album.b.string(), bad.string(), "-o",
                            out.string() + "/", "--settings", album.settings.string(), "-j", "3"}));
    EXPECT_EQ(result.exitStatus, kInputError) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 4u) << result.err;
    EXPECT_EQ(lines[0].rfind("morvane: " + album.settings.string() + ": line 2: ", 0), 0u);
    // The songs' lines in whichever order they came.
    std::vector<std::string> songs(lines.begin() + 1, lines.end() - 1);
    std::sort(songs.begin(), songs.end());
    EXPECT_EQ(songs[0].rfind("morvane: " + album.b.string() + ": decoding stopped at ", 0), 0u)
        << songs[0];
    EXPECT_EQ(songs[1].rfind("morvane: " + bad.string() + ": ", 0), 0u) << songs[1];
    EXPECT_EQ(lines.back(), "morvane: render: 1 of 3 inputs failed (" + bad.string() +
                                "); no video was written for them; 1 of 3 inputs gave warnings (" +
                                album.b.string() + "); their videos were written");
    EXPECT_EQ(ScratchFolder::Entries(out), (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

// A settings file the module cannot read concerns every song: one line,
// before any song runs, and no folder made.
TEST(BatchRender, MissingSettingsFileToldOnceBeforeAnySong) {
    ScratchFolder scratch;
    const Album album(scratch.path());
    const fs::path missing = scratch.path() / "missing.ini";
    const fs::path out = scratch.path() / "out";
    const ProgramResult result =
        RunProgram(Command({album.a.string(), album.c.string(), "-o", out.string() + "/",
                            "--settings", missing.string()}));
    EXPECT_EQ(result.exitStatus, kInputError) << result.err;
    EXPECT_EQ(Lines(result.err),
              std::vector<std::string>{"morvane: " + missing.string() + ": no such settings file"});
    EXPECT_FALSE(fs::exists(out));
}

// The folder renamed while the first song renders, and a new one made
// under its old name: the second song, started after that, still writes
// into the folder the run began with, and nothing is left in either.
TEST(BatchRender, FolderRenamedMidRunGetsEveryVideo) {
    ScratchFolder scratch;
    const fs::path a = scratch.path() / "a.wav";
    const fs::path b = scratch.path() / "b.wav";
    WriteSong(a, 1.0, 220);
    WriteSong(b, 1.0, 330);
    const fs::path out = scratch.path() / "out";
    const fs::path moved = scratch.path() / "moved";
    const fs::path waiting = scratch.path() / "waiting";
    const fs::path go = scratch.path() / "go";
    ProgramOptions options;
    options.environment["MORVANE_TEST_WAITING"] = waiting.string();
    options.environment["MORVANE_TEST_GO"] = go.string();
    RunningProgram program(
        {MORVANE_PROGRAM, "render", a.string(), b.string(), "-o", out.string() + "/", "-j", "1",
         "--module", TestModule("faulty_render_wait"), "--size", "64x48", "-q"},
        options);
    for (int i = 0; i < 6000 && !fs::exists(waiting) && !ProcessGone(program.pid()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(waiting)) << "the first song's module never reached its frame 3";
    fs::rename(out, moved);
    fs::create_directory(out);
    std::ofstream{go};
    const ProgramResult result = program.Wait();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ScratchFolder::Entries(moved), (std::vector<std::string>{"a.mp4", "b.mp4"}));
    EXPECT_EQ(ScratchFolder::Entries(out), std::vector<std::string>{});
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
