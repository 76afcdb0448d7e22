// End to end: `morvane play` under a virtual X server with SDL's dummy
// audio driver, driven by its test options.
//
// A test run steps its clock one frame period per presented frame
// (--test-frames), so frame k shows the audio position of frame k of a
// rendered video at the same frame rate, and the module has drawn exactly
// the frames 0 to k-1 before it, as `morvane snapshot` does. The dumped
// frames (read back from the window's renderer) can then be compared with
// snapshots pixel for pixel. Keys and settings changes come from a script
// (--test-events); nothing waits on the wall clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "analysis/audio_clip.h"
#include "analysis/demo_song.h"
#include "host/output/wav_writer.h"
#include "tests/host/player/player_run.h"
#include "tests/host/support/sound_check.h"

namespace morvane::test {
namespace {

constexpr int kFramesPerSecond = 20;  // frame k is at k / 20 s: exact in decimal
constexpr std::int64_t kSamplesPerFrame = 44100 / kFramesPerSecond;
constexpr std::int64_t kSeekSamples = 5 * 44100;
const std::string kSize = "320x240";

const char kSettingsA[] = "[Morvane]\nBallColour=0xFFFF0000\nDrawRatio=450\n";
const char kSettingsB[] =
    "[Morvane]\nBallColour=0xFF00FF00\nLeftColour=0xFFFFFFFF\nDrawRatio=700\nStrechBall=0\n";
// B as an editor might leave it half-written: cut inside a key.
const char kSettingsHalfB[] = "[Morvane]\nBallColour=0xFF00FF00\nLeftCol";

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

struct DumpRow {
    std::int64_t frame = 0;
    std::int64_t position = 0;
    std::uint32_t timeStamp = 0;
    int width = 0;
    int height = 0;
    int paused = 0;
};

std::vector<DumpRow> ReadDump(const std::filesystem::path& folder) {
    std::vector<DumpRow> rows;
    const std::vector<std::string> lines = ReadLines(folder / "frames.tsv");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        DumpRow row;
        fields >> row.frame >> row.position >> row.timeStamp >> row.width >> row.height >>
            row.paused;
        rows.push_back(row);
    }
    return rows;
}

std::string FramePng(std::int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%06lld.png", static_cast<long long>(frame));
    return name;
}

// Frame k's time as --at takes it, in exact decimal (frame 3 is "0.15").
std::string SecondsOf(std::int64_t frame) {
    const std::int64_t hundredths = (frame % kFramesPerSecond) * (100 / kFramesPerSecond);
    std::ostringstream text;
    text << frame / kFramesPerSecond << '.' << (hundredths < 10 ? "0" : "") << hundredths;
    return text.str();
}

// Pixels that differ between two pictures; -1 when their sizes differ or
// one cannot be read.
long DifferingPixels(const Picture& a, const Picture& b) {
    if (a.rgba.empty() || b.rgba.empty() || a.width != b.width || a.height != b.height) {
        return -1;
    }
    long count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        // RGB only: the window holds no alpha.
        if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] ||
            a.rgba[i + 2] != b.rgba[i + 2]) {
            ++count;
        }
    }
    return count;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each pixel as a 2x2 block: a picture stretched to twice its size.
Picture DoubledInSize(const Picture& picture) {
    Picture doubled;
    doubled.width = picture.width * 2;
    doubled.height = picture.height * 2;
    doubled.rgba.resize(picture.rgba.size() * 4);
    for (std::uint32_t y = 0; y < doubled.height; ++y) {
        for (std::uint32_t x = 0; x < doubled.width; ++x) {
            const std::size_t from = (std::size_t{y / 2} * picture.width + x / 2) * 4;
            const std::size_t to = (std::size_t{y} * doubled.width + x) * 4;
            std::copy_n(picture.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        doubled.rgba.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return doubled;
}

class PlayCommand : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new XvfbServer(640, 480);
        folder_ = new std::filesystem::path(MakeTemporaryFolder());
        // Eight seconds of the demo piece: long enough to seek 5 s forward.
        morvane::AudioClip clip = morvane::SynthesizeDemoSong();
        clip.left.resize(8 * 44100);
        clip.right.resize(8 * 44100);
        host::WriteWav(clip, *folder_ / "song.wav");
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*folder_);
        delete folder_;
        delete server_;
    }
    void SetUp() override {
        ASSERT_FALSE(server_->display().empty()) << server_->error();
        ASSERT_FALSE(folder_->empty());
        run_ = *folder_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(run_);
        std::filesystem::create_directories(run_);
    }

    static EnvironmentChanges Environment() {
        return {{"DISPLAY", server_->display()},
                {"SDL_AUDIODRIVER", "dummy"},
                {"SDL_RENDER_DRIVER", "software"},
                {"SDL_VIDEODRIVER", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" MORVANE_LSAN_SUPPRESSIONS}};
    }

    RunResult Play(std::vector<std::string> extra, const EnvironmentChanges& environment,
                   int framesPerSecond = kFramesPerSecond, const std::filesystem::path& file = {}) {
        std::vector<std::string> arguments{
            "play",  (file.empty() ? song() : file).string(), "--size",      kSize,
            "--fps", std::to_string(framesPerSecond),         "--test-dump", dump().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunMorvane(arguments, environment);
    }
    RunResult Play(std::vector<std::string> extra) { return Play(std::move(extra), Environment()); }

    // The snapshot of the same frame, rendered from frame 0 as a video would.
    Picture Snapshot(std::int64_t frame, const std::filesystem::path& settings,
                     const std::string& size = kSize) {
        const std::filesystem::path out = run_ / ("snapshot-" + size + "-" + FramePng(frame));
        std::vector<std::string> arguments{"snapshot",  song().string(),
                                           "--at",      SecondsOf(frame),
                                           "--size",    size,
                                           "--fps",     std::to_string(kFramesPerSecond),
                                           "-q",        "-o",
                                           out.string()};
        if (!settings.empty()) {
            arguments.push_back("--settings");
            arguments.push_back(settings.string());
        }
        const RunResult result = RunMorvane(arguments, {});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        return ReadPng(out);
    }
    Picture Dumped(std::int64_t frame) { return ReadPng(dump() / FramePng(frame)); }

    std::filesystem::path song() const { return *folder_ / "song.wav"; }
    std::filesystem::path dump() const { return run_ / "dump"; }
    std::filesystem::path run_;

    static XvfbServer* server_;
    static std::filesystem::path* folder_;
};

XvfbServer* PlayCommand::server_ = nullptr;
std::filesystem::path* PlayCommand::folder_ = nullptr;

TEST_F(PlayCommand, PresentedFramesEqualSnapshotsOfTheSamePosition) {
    const RunResult result = Play({"--test-frames", "12"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<DumpRow> rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 12u);
    for (const DumpRow& row : rows) {
        EXPECT_EQ(row.position, row.frame * kSamplesPerFrame) << "frame " << row.frame;
        EXPECT_EQ(row.timeStamp, static_cast<std::uint32_t>(row.frame * 1000 / kFramesPerSecond));
        EXPECT_EQ(row.width, 320);
        EXPECT_EQ(row.height, 240);
    }
    for (const std::int64_t frame : {0, 5, 11}) {
        const Picture snapshot = Snapshot(frame, {});
        EXPECT_EQ(DifferingPixels(Dumped(frame), snapshot), 0) << "frame " << frame;
    }
    // The frames are not all alike, so equality above says something.
    EXPECT_GT(DifferingPixels(Dumped(5), Dumped(11)), 0);
}

// The module is called 60 times a second whatever the display's rate: at
// 40 frames a second, frame 2k shows the moment k / 20 s as a snapshot at 20
// does, the calls in between made unseen; at 120, each picture is shown by
// two frames and the ball turns no faster.
TEST_F(PlayCommand, TheModuleIsCalledAtOneRateWhateverTheDisplays) {
    RunResult result = Play({"--test-frames", "12"}, Environment(), 40);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    std::vector<DumpRow> rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 12u);
    for (const std::int64_t frame : {2, 6, 10}) {
        EXPECT_EQ(rows[static_cast<std::size_t>(frame)].position, frame / 2 * kSamplesPerFrame);
        EXPECT_EQ(DifferingPixels(Dumped(frame), Snapshot(frame / 2, {})), 0) << "frame " << frame;
    }
    // Frame 3 at 40 a second is 0.075 s in: it shows call 4, at 0.0667 s.
    EXPECT_EQ(rows[3].position, 4 * 735);

    std::filesystem::remove_all(dump());
    result = Play({"--test-frames", "12"}, Environment(), 120);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 12u);
    for (std::int64_t frame = 0; frame + 1 < 12; frame += 2) {
        EXPECT_EQ(rows[static_cast<std::size_t>(frame + 1)].position,
                  rows[static_cast<std::size_t>(frame)].position);
        EXPECT_EQ(DifferingPixels(Dumped(frame + 1), Dumped(frame)), 0) << "frame " << frame;
    }
    // Frame 6 at 120 a second is 0.05 s in: call 3, a snapshot's at 20.
    EXPECT_EQ(DifferingPixels(Dumped(6), Snapshot(1, {})), 0);
    EXPECT_GT(DifferingPixels(Dumped(6), Dumped(8)), 0);
}

struct SettingsChange {
    const char* name;
    const char* newText;
};

class PlaySettingsChange : public PlayCommand,
                           public ::testing::WithParamInterface<SettingsChange> {};

TEST_P(PlaySettingsChange, FramesAfterTheChangeUseTheFileAsItNowReads) {
    const std::filesystem::path settings = run_ / "morvane.ini";
    const std::filesystem::path changed = run_ / "changed.ini";
    const std::filesystem::path before = run_ / "before.ini";
    WriteText(settings, kSettingsA);
    WriteText(before, kSettingsA);
    WriteText(changed, GetParam().newText);
    WriteText(run_ / "script.txt", "6 settings " + changed.string() + "\n");

    const RunResult result = Play({"--test-frames", "10", "--settings", settings.string(),
                                   "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    ASSERT_EQ(ReadDump(dump()).size(), 10u);

    // Before the change the old settings, from the change on the new ones;
    // the ball's rotation carries on, so each frame equals the snapshot that
    // used those settings from the start.
    EXPECT_EQ(DifferingPixels(Dumped(5), Snapshot(5, before)), 0);
    EXPECT_EQ(DifferingPixels(Dumped(6), Snapshot(6, changed)), 0);
    EXPECT_EQ(DifferingPixels(Dumped(9), Snapshot(9, changed)), 0);
    EXPECT_GT(DifferingPixels(Snapshot(9, before), Snapshot(9, changed)), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, PlaySettingsChange,
                         ::testing::Values(SettingsChange{"Complete", kSettingsB},
                                           SettingsChange{"HalfWritten", kSettingsHalfB}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A reload says what is wrong with the new file, as a run's start does; a
// settings file replaced by a folder is not read (the module would take
// it for all defaults): the settings stay, and the player says so once.
TEST_F(PlayCommand, ReloadWarnsAndAFolderInPlaceOfTheFileKeepsTheSettings) {
    const std::filesystem::path settings = run_ / "morvane.ini";
    const std::filesystem::path changed = run_ / "changed.ini";
    const std::filesystem::path before = run_ / "before.ini";
    WriteText(settings, kSettingsA);
    WriteText(before, kSettingsA);
    WriteText(changed, std::string(kSettingsB) + "StretchBall=1\n");
    WriteText(run_ / "script.txt", "3 settings " + changed.string() +
                                       "\n6 replace-settings folder\n9 settings " +
                                       before.string() + "\n");

    const RunResult result = Play({"--test-frames", "12", "--settings", settings.string(),
                                   "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> lines = LinesOf(result.standardError);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "morvane: " + settings.string() +
                             ": line 6: unknown key 'StretchBall' (did you mean StrechBall?); "
                             "the module ignores it",
                         "morvane: " + settings.string() +
                             ": is a folder, not a settings file; keeping the settings read "
                             "before"}));
    EXPECT_EQ(DifferingPixels(Dumped(5), Snapshot(5, changed)), 0);
    EXPECT_EQ(DifferingPixels(Dumped(8), Snapshot(8, changed)), 0) << "kept while a folder";
    EXPECT_EQ(DifferingPixels(Dumped(10), Snapshot(10, before)), 0) << "read again when a file";
    EXPECT_GT(DifferingPixels(Snapshot(8, before), Snapshot(8, changed)), 0);
}

// A module that fails while the window is open ends the player as it ends
// a render: one line naming the module, the entry point and the frame, and
// exit status 4; nothing of the module's process is left.
TEST_F(PlayCommand, FaultyModuleEndsThePlayerWithOneLine) {
    const struct {
        std::string module;
        std::string cause;
    } cases[] = {
        {MORVANE_FAULTY_MODULE_DIR "/faulty_render_crash.svp",
         "Render at frame 3 crashed: killed by signal 11 (Segmentation fault)"},
        {MORVANE_FAULTY_MODULE_DIR "/faulty_render_hang.svp",
         "Render at frame 3 did not return within 0.5 s (see --module-time-limit)"},
        {MORVANE_FAULTY_MODULE_DIR "/faulty_render_far.svp",
         "Render at frame 3 wrote outside the frame buffer, 16385 bytes past its end"},
    };
    for (const auto& [module, cause] : cases) {
        const RunResult result =
            Play({"--test-frames", "10", "--module", module, "--module-time-limit", "0.5"});
        EXPECT_EQ(result.exitStatus, 4) << result.standardError;
        EXPECT_EQ(LinesOf(result.standardError),
                  std::vector<std::string>{"morvane: " + module + ": " + cause});
    }
}

TEST_F(PlayCommand, KeysPauseAndSeekThroughTheEventQueue) {
    WriteText(run_ / "script.txt",
              "4 key space\n7 key space\n9 key right\n11 key left\n13 key q\n");
    const RunResult result =
        Play({"--test-frames", "40", "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<DumpRow> rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 13u) << "q quits before frame 13";

    const std::int64_t step = kSamplesPerFrame;
    // While paused the window keeps showing frame 3; on resuming, play
    // goes on with the frame that came next. A seek moves from the position
    // the next frame would have shown.
    const std::vector<std::int64_t> expected{0,
                                             step,
                                             2 * step,
                                             3 * step,
                                             3 * step,  // paused before frame 4
                                             3 * step,
                                             3 * step,
                                             4 * step,  // resumed before frame 7
                                             5 * step,
                                             6 * step + kSeekSamples,  // right: 5 s on
                                             7 * step + kSeekSamples,
                                             8 * step,  // left: 5 s back
                                             9 * step};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].position, expected[i]) << "frame " << i;
        EXPECT_EQ(rows[i].paused, (i >= 4 && i < 7) ? 1 : 0) << "frame " << i;
    }
}

// A seek forwards does not turn the ball through the time it skips: the
// calls go on from the call of the new position with the ball as it was.
// A snapshot of that position makes every call before it, so its ball has
// turned further: the frames after the seek are not its frames, while those
// before it are.
TEST_F(PlayCommand, ASeekForwardsDoesNotTurnTheBallThroughTheTimeItSkips) {
    WriteText(run_ / "script.txt", "2 key right\n");
    const RunResult result =
        Play({"--test-frames", "4", "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<DumpRow> rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(kSeekSamples % kSamplesPerFrame, 0);
    const std::int64_t skipped = kSeekSamples / kSamplesPerFrame;
    EXPECT_EQ(DifferingPixels(Dumped(1), Snapshot(1, {})), 0);
    for (const std::int64_t frame : {2, 3}) {
        ASSERT_EQ(rows[static_cast<std::size_t>(frame)].position,
                  (frame + skipped) * kSamplesPerFrame);
        EXPECT_GT(DifferingPixels(Dumped(frame), Snapshot(frame + skipped, {})), 0)
            << "frame " << frame;
    }
}

// A coded song plays as its PCM copy does, seeks and all: ffmpeg decodes
// the FLAC, started again a little before the place at each seek, where
// libsndfile seeks in the WAV, and the frames after each seek show the
// very same samples.
TEST_F(PlayCommand, ACodedSongSeeksToTheSameSamplesAsItsWav) {
    const std::filesystem::path flac = run_ / "song.flac";
    ASSERT_TRUE(morvane::testing::RunFfmpeg(
        {"-i", "file:" + song().string(), "-c:a", "flac", "file:" + flac.string()}));
    WriteText(run_ / "script.txt", "2 key right\n4 key left\n6 key left\n8 key right\n");
    const std::vector<std::string> options{"--test-frames", "10", "--test-events",
                                           (run_ / "script.txt").string()};
    const RunResult wav = Play(options);
    ASSERT_EQ(wav.exitStatus, 0) << wav.standardError;
    const std::filesystem::path wavDump = run_ / "wav-dump";
    std::filesystem::rename(dump(), wavDump);
    const RunResult coded = Play(options, Environment(), kFramesPerSecond, flac);
    ASSERT_EQ(coded.exitStatus, 0) << coded.standardError;
    EXPECT_EQ(coded.standardError, "");

    const std::vector<DumpRow> rows = ReadDump(dump());
    const std::vector<DumpRow> wavRows = ReadDump(wavDump);
    ASSERT_EQ(rows.size(), 10u);
    ASSERT_EQ(wavRows.size(), rows.size());
    for (std::size_t frame = 0; frame < rows.size(); ++frame) {
        EXPECT_EQ(rows[frame].position, wavRows[frame].position) << "frame " << frame;
        EXPECT_EQ(DifferingPixels(Dumped(static_cast<std::int64_t>(frame)),
                                  ReadPng(wavDump / FramePng(static_cast<std::int64_t>(frame)))),
                  0)
            << "frame " << frame;
    }
    // Each seek went where it should.
    EXPECT_EQ(rows[2].position, 2 * kSamplesPerFrame + kSeekSamples);
    EXPECT_EQ(rows[4].position, 4 * kSamplesPerFrame);
    EXPECT_EQ(rows[6].position, 0);
    EXPECT_EQ(rows[8].position, kSeekSamples + 2 * kSamplesPerFrame);
}

// Pause freezes the picture: the module is not called while paused, so
// the run shows exactly the frames of a run never paused, with the frame
// before the pause held in between.
TEST_F(PlayCommand, PauseHoldsTheLastFrameAndResumesWhereItStopped) {
    const RunResult straight = Play({"--test-frames", "10"});
    ASSERT_EQ(straight.exitStatus, 0) << straight.standardError;
    std::vector<Picture> never;
    for (std::int64_t frame = 0; frame < 10; ++frame) {
        never.push_back(Dumped(frame));
    }

    std::filesystem::remove_all(dump());
    WriteText(run_ / "script.txt", "3 key space\n6 key space\n");
    const RunResult paused =
        Play({"--test-frames", "13", "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(paused.exitStatus, 0) << paused.standardError;
    ASSERT_EQ(ReadDump(dump()).size(), 13u);
    for (std::int64_t frame = 0; frame < 13; ++frame) {
        // Frames 3 to 5 are paused and hold frame 2; then frame k shows
        // what frame k - 3 of the straight run showed.
        const auto straightFrame =
            static_cast<std::size_t>(frame < 3 ? frame : (frame < 6 ? 2 : frame - 3));
        EXPECT_EQ(DifferingPixels(Dumped(frame), never[straightFrame]), 0)
            << "frame " << frame << " against frame " << straightFrame << " of the straight run";
    }
    EXPECT_GT(DifferingPixels(never[2], never[3]), 0) << "the frames differ, so holding shows";
}

// Paused before anything was drawn, the window holds the background, and
// play starts from the start when resumed.
TEST_F(PlayCommand, PausedBeforeTheFirstFrameHoldsTheBackground) {
    WriteText(run_ / "script.txt", "0 key space\n2 key space\n");
    const RunResult result =
        Play({"--test-frames", "4", "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    ASSERT_EQ(ReadDump(dump()).size(), 4u);
    Picture black = Dumped(0);
    std::fill(black.rgba.begin(), black.rgba.end(), 0);
    for (std::size_t i = 3; i < black.rgba.size(); i += 4) {
        black.rgba[i] = 255;
    }
    EXPECT_EQ(DifferingPixels(Dumped(0), black), 0);
    EXPECT_EQ(DifferingPixels(Dumped(1), black), 0);
    EXPECT_EQ(DifferingPixels(Dumped(2), Snapshot(0, {})), 0);
    EXPECT_EQ(DifferingPixels(Dumped(3), Snapshot(1, {})), 0);
}

// Resizing while paused shows the held frame at the new size; the ball has
// not turned when play resumes.
TEST_F(PlayCommand, PausedWindowRedrawsTheHeldFrameOnResize) {
    WriteText(run_ / "script.txt", "3 key space\n4 key f\n6 key space\n");
    const RunResult result =
        Play({"--test-frames", "8", "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<DumpRow> rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 8u);
    for (const std::size_t frame : {4u, 5u}) {
        EXPECT_EQ(rows[frame].width, 640) << "frame " << frame;
        EXPECT_EQ(rows[frame].position, 2 * kSamplesPerFrame) << "frame " << frame;
    }
    // The held frame 2, stretched to twice its size.
    EXPECT_EQ(DifferingPixels(Dumped(4), DoubledInSize(Dumped(2))), 0);
    EXPECT_EQ(DifferingPixels(Dumped(4), Dumped(5)), 0);
    // After resuming: the frame that came next, drawn at the new size.
    EXPECT_EQ(DifferingPixels(Dumped(6), Snapshot(3, {}, "640x480")), 0);
    EXPECT_EQ(DifferingPixels(Dumped(7), Snapshot(4, {}, "640x480")), 0);
}

TEST_F(PlayCommand, FullscreenKeysResizeTheFrameToTheScreenAndBack) {
    WriteText(run_ / "script.txt", "2 key f\n5 key F11\n");
    const RunResult result =
        Play({"--test-frames", "8", "--test-events", (run_ / "script.txt").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<DumpRow> rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 8u);
    for (const DumpRow& row : rows) {
        const bool fullscreen = row.frame >= 2 && row.frame < 5;
        EXPECT_EQ(row.width, fullscreen ? 640 : 320) << "frame " << row.frame;
        EXPECT_EQ(row.height, fullscreen ? 480 : 240) << "frame " << row.frame;
    }
    // The module draws at the size shown, and the ball has turned as it
    // would have at any size.
    EXPECT_EQ(DifferingPixels(Dumped(3), Snapshot(3, {}, "640x480")), 0);
    EXPECT_EQ(DifferingPixels(Dumped(6), Snapshot(6, {})), 0);
}

struct QuitWay {
    const char* name;
    const char* action;
};

class PlayQuit : public PlayCommand, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(PlayQuit, StopsAtOnceWithSuccess) {
    WriteText(run_ / "script.txt", std::string("3 ") + GetParam().action + "\n");
    const RunResult result =
        Play({"--test-frames", "40", "--test-events", (run_ / "script.txt").string()});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(ReadDump(dump()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlayQuit,
                         ::testing::Values(QuitWay{"Escape", "key Escape"}, QuitWay{"Q", "key q"},
                                           QuitWay{"CloseWindow", "quit"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Ctrl-C or SIGTERM quit the player as q does, with the interrupted status
// and without a "stopped ...; nothing written" line: a player writes
// nothing that could be left unfinished.
struct SignalQuit {
    const char* name;
    int exitStatus;
};

void PrintTo(const SignalQuit& s, std::ostream* out) {
    *out << s.name;
}

class PlaySignal : public PlayCommand, public ::testing::WithParamInterface<SignalQuit> {};

TEST_P(PlaySignal, QuitsQuietlyWithTheInterruptedStatus) {
    WriteText(run_ / "script.txt", std::string("3 signal ") + GetParam().name + "\n");
    const RunResult result =
        Play({"--test-frames", "40", "--test-events", (run_ / "script.txt").string()});
    EXPECT_EQ(result.exitStatus, GetParam().exitStatus) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    const std::size_t frames = ReadDump(dump()).size();
    EXPECT_GE(frames, 3u);
    EXPECT_LE(frames, 4u) << "the frame being drawn may finish, no more";
}

INSTANTIATE_TEST_SUITE_P(Signals, PlaySignal,
                         ::testing::Values(SignalQuit{"INT", 130}, SignalQuit{"TERM", 143}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// No sound card: the player's own line, and none of the sound library's.
// An empty ALSA configuration has no default device, as a machine without
// a card has none, and ALSA prints its complaints on standard error.
struct NoSoundCard {
    const char* name;
    const char* driver;
    bool emptyAlsaConfiguration;
};

void PrintTo(const NoSoundCard& c, std::ostream* out) {
    *out << c.name;
}

class PlayWithoutSound : public PlayCommand, public ::testing::WithParamInterface<NoSoundCard> {
  protected:
    EnvironmentChanges NoCardEnvironment() {
        EnvironmentChanges environment = Environment();
        environment["SDL_AUDIODRIVER"] = GetParam().driver;
        if (GetParam().emptyAlsaConfiguration) {
            WriteText(run_ / "empty-alsa.conf", "");
            environment["ALSA_CONFIG_PATH"] = (run_ / "empty-alsa.conf").string();
        }
        return environment;
    }
};

TEST_P(PlayWithoutSound, ShowsThePictureAndSaysSoInOneLine) {
    const RunResult result = Play({"--test-frames", "6"}, NoCardEnvironment());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(ReadDump(dump()).size(), 6u);
    const std::vector<std::string> lines = LinesOf(result.standardError);
    ASSERT_EQ(lines.size(), 1u) << result.standardError;
    EXPECT_EQ(lines[0].rfind("morvane: audio: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("without sound"), std::string::npos) << lines[0];
}

TEST_P(PlayWithoutSound, CaptureFailsAsInputInOneLine) {
    const RunResult result = RunMorvane({"play", "--capture", "--size", kSize, "--test-frames", "2",
                                         "--test-dump", dump().string()},
                                        NoCardEnvironment());
    EXPECT_EQ(result.exitStatus, 3);
    const std::vector<std::string> lines = LinesOf(result.standardError);
    ASSERT_EQ(lines.size(), 1u) << result.standardError;
    EXPECT_EQ(lines[0].rfind("morvane: capture: ", 0), 0u) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayWithoutSound,
                         ::testing::Values(NoSoundCard{"UnknownDriver", "no-such-driver", false},
                                           NoSoundCard{"AlsaWithoutACard", "alsa", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Live input through SDL's dummy capture device (silence, at the pace of
// the dummy driver): the frames follow the newest audio and its time stamp.
TEST_F(PlayCommand, CaptureShowsTheNewestInputWithACapturedTimeStamp) {
    const RunResult result = RunMorvane({"play", "--capture", "--size", kSize, "--test-frames", "6",
                                         "--test-dump", dump().string()},
                                        Environment());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<DumpRow> rows = ReadDump(dump());
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].position, 1024) << "the end of the live window";
        if (i > 0) {
            EXPECT_GE(rows[i].timeStamp, rows[i - 1].timeStamp) << "frame " << i;
        }
    }
}

struct CaptureChoice {
    const char* name;
    const char* device;
    int exitStatus;
};

class PlayCaptureDevice : public PlayCommand,
                          public ::testing::WithParamInterface<CaptureChoice> {};

TEST_P(PlayCaptureDevice, IsFoundByNameOrNumberOrFailsAsInput) {
    const RunResult result = RunMorvane({"play", "--capture", GetParam().device, "--size", kSize,
                                         "--test-frames", "2", "--test-dump", dump().string()},
                                        Environment());
    EXPECT_EQ(result.exitStatus, GetParam().exitStatus) << result.standardError;
    if (GetParam().exitStatus != 0) {
        EXPECT_EQ(result.standardError, std::string("morvane: ") + GetParam().device +
                                            ": no capture device '" + GetParam().device +
                                            "' (see 'morvane devices' for the list)\n");
    }
}

// The dummy driver lists one capture device, "System audio capture device".
INSTANTIATE_TEST_SUITE_P(
    Devices, PlayCaptureDevice,
    ::testing::Values(CaptureChoice{"ByName", "System audio capture device", 0},
                      CaptureChoice{"ByNumber", "0", 0}, CaptureChoice{"NumberPastTheList", "1", 3},
                      CaptureChoice{"UnknownName", "Monitor of nothing", 3}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(DevicesCommand, ListsPlaybackAndCaptureDevicesNumbered) {
    // stdout is not captured by RunMorvane; the dump of a listing goes
    // through a file instead.
    const std::filesystem::path folder = MakeTemporaryFolder();
    const std::filesystem::path listing = folder / "devices.txt";
    const RunResult result = RunMorvane({"devices"}, {{"SDL_AUDIODRIVER", "dummy"}}, listing);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> lines = ReadLines(listing);
    std::filesystem::remove_all(folder);
    const std::vector<std::string> expected{
        "Audio driver: dummy", "Playback devices:", "  0  System audio output device",
        "Capture devices (for play --capture NAME or NUMBER):", "  0  System audio capture device"};
    EXPECT_EQ(lines, expected);
}

struct NoDisplay {
    const char* name;
    std::optional<std::string> display;
};

class PlayNoDisplay : public PlayCommand, public ::testing::WithParamInterface<NoDisplay> {};

TEST_P(PlayNoDisplay, FailsWithOneLineAndTheOutputStatus) {
    EnvironmentChanges environment = Environment();
    environment["DISPLAY"] = GetParam().display;
    const RunResult result = Play({"--test-frames", "3"}, environment);
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(result.standardError.rfind("morvane: display: ", 0), 0u) << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << result.standardError;
    EXPECT_FALSE(std::filesystem::exists(dump() / "frames.tsv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayNoDisplay,
                         ::testing::Values(NoDisplay{"Unset", std::nullopt},
                                           NoDisplay{"Unreachable", ":4095"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace morvane::test
