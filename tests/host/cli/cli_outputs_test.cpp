// What every command of the morvane program does with the path it writes:
// a symbolic link is followed and stays a link, a FIFO or a device is
// refused and left as it is, an input of the run is never replaced, a
// replaced file keeps its permissions, and -n/--no-overwrite keeps whatever
// exists. Refusals exit with status 5, print one line and leave nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::Lines;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::WriteTone;

// The original is never passed to the program here. Each test copies it into its own folder, so a
// run that overwrote its module would not spoil the others.
const fs::path kRecording = fs::path(MORVANE_TEST_MODULE_DIR) / "recording_module.svp";

constexpr int kOutputError = 5;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string rather than an
// error, so a deleted input shows up as a difference in ExpectUntouched.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder every case runs in: a short tone, a copy of the test module
// and a settings file, each an input the outputs must not replace.
struct Inputs {
    // Writes the three inputs first and then reads them back as the reference. This must run
    // before the program does, or the reference would already hold the damage it is meant to
    // reveal.
    explicit Inputs(const fs::path& folder) : dir(folder) {
        WriteTone(dir / "tone.wav", 0.3);
        fs::copy_file(kRecording, dir / "mod.svp");
        std::ofstream(dir / "s.ini") << "[Morvane]\nDrawRatio=500\n";
        tone = Contents(dir / "tone.wav");
        module = Contents(dir / "mod.svp");
        settings = Contents(dir / "s.ini");
    }
    // Compares bytes rather than times or sizes, so a file rewritten with the same length is still
    // caught.
    void ExpectUntouched() const {
        EXPECT_EQ(Contents(dir / "tone.wav"), tone);
        EXPECT_EQ(Contents(dir / "mod.svp"), module);
        EXPECT_EQ(Contents(dir / "s.ini"), settings);
    }
    fs::path dir;
    // The bytes of each input as they were before the run.
    std::string tone;
    std::string module;
    std::string settings;
};

// The command line of one command writing to `output`, with the inputs.
std::vector<std::string> Command(const std::string& command, const fs::path& dir,
                                 const std::string& output) {
    std::vector<std::string> arguments = {MORVANE_PROGRAM, command};
    // The demo command is given no audio file.
    if (command != "demo") {
        arguments.push_back((dir / "tone.wav").string());
    }
    // A snapshot needs a moment to draw, and 0.1 lies inside the 0.3 second tone.
    if (command == "snapshot") {
        arguments.insert(arguments.end(), {"--at", "0.1"});
    }
    // The module and settings are the copies in the test's folder, so an output path can collide
    // with them. The small picture and low rate keep runs short: 0.3 seconds at 10 frames a second
    // is 3 frames, a count that LinkIsFollowedForEveryCommand relies on.
    arguments.insert(arguments.end(),
                     {"-o", output, "--module", (dir / "mod.svp").string(), "--settings",
                      (dir / "s.ini").string(), "-q", "--size", "64x48", "--fps", "10"});
    return arguments;
}

// One output path that the program must refuse, with the steps that set it up.
struct Refusal {
    std::string name;
    std::string command;
    // Runs after the inputs exist and before the folder is listed, so it may link to the inputs,
    // and whatever it creates counts as already there.
    std::function<std::string(const fs::path& dir)> prepare;  // returns the -o argument
    std::string cause;                                        // part of the error line
    std::vector<std::string> extra = {};                      // more options
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class CliOutputRefusals : public ::testing::TestWithParam<Refusal> {};

// Records the folder's names and file types, runs the command on the prepared path, and then
// requires both to be the same as before along with the inputs' bytes.
TEST_P(CliOutputRefusals, ExitFiveOneLineNothingTouched) {
    const Refusal& c = GetParam();
    ScratchFolder folder;
    const Inputs inputs(folder.path());
    // Must come before the listing below, or the links and FIFOs it makes would be reported as
    // output left behind.
    const std::string output = c.prepare(folder.path());
    const std::vector<std::string> before = ScratchFolder::Entries(folder.path());
    std::vector<fs::file_type> types;
    for (const std::string& entry : before) {
        // symlink_status does not follow links, so a link that was swapped for a regular file of
        // the same name is noticed. The names alone would not show it.
        types.push_back(fs::symlink_status(folder.path() / entry).type());
    }
    std::vector<std::string> arguments = Command(c.command, folder.path(), output);
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());

    const ProgramResult result = RunProgram(arguments);

    EXPECT_EQ(result.exitStatus, kOutputError) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(c.cause), std::string::npos) << lines[0];
    inputs.ExpectUntouched();
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), before) << "output left behind";
    // The types were stored in the order of the names in before, so one index serves both lists.
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(fs::symlink_status(folder.path() / before[i]).type(), types[i]) << before[i];
    }
}

// Returns the path so that a row can create the FIFO and name it as the output in one expression.
// The check is EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
// Opening a FIFO for writing normally waits for a reader, so a program that did not refuse it
// could hang.
std::string Fifo(const fs::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    return path.string();
}

// The rows append the kind of input, as in "is the same file as the " + "audio". These strings are
// defined above the table that uses them.
const std::string kSameFile = "is the same file as the ";
const std::string kNotRegular = "not a regular file";
const std::string kKept = "already exists; --no-overwrite keeps it";

// The rows cover outputs that are an input of the run, under its own name, another spelling or a
// link; outputs that are not regular files or folders of the expected kind; and existing outputs
// with overwriting turned off.
INSTANTIATE_TEST_SUITE_P(
    Targets, CliOutputRefusals,
    ::testing::Values(
        Refusal{"SnapshotOverTheAudio", "snapshot",
                [](const fs::path& d) { return (d / "tone.wav").string(); }, kSameFile + "audio"},
        Refusal{"SnapshotOverTheAudioSpelledWithDot", "snapshot",
                [](const fs::path& d) { return (d / "." / "tone.wav").string(); },
                kSameFile + "audio"},
        Refusal{"SnapshotOverAHardLinkOfTheAudio", "snapshot",
                [](const fs::path& d) {
                    // A hard link has its own name and no target to resolve, so only comparing the
                    // identity of the files can show that this is the audio.
                    fs::create_hard_link(d / "tone.wav", d / "still.png");
                    return (d / "still.png").string();
                },
                kSameFile + "audio"},
        Refusal{"SnapshotOverTheSettings", "snapshot",
                [](const fs::path& d) { return (d / "s.ini").string(); },
                kSameFile + "settings file"},
        Refusal{"SnapshotOverTheModule", "snapshot",
                [](const fs::path& d) { return (d / "mod.svp").string(); }, kSameFile + "module"},
        Refusal{"RenderOverALinkToTheAudio", "render",
                [](const fs::path& d) {
                    // The name looks like an ordinary video, and only following the link shows
                    // that it is the audio. The relative target is resolved from the link's own
                    // folder.
                    fs::create_symlink("tone.wav", d / "clip.mp4");
                    return (d / "clip.mp4").string();
                },
                kSameFile + "audio"},
        Refusal{"RenderOverTheModule", "render",
                [](const fs::path& d) {
                    fs::create_symlink("mod.svp", d / "clip.mkv");
                    return (d / "clip.mkv").string();
                },
                kSameFile + "module"},
        Refusal{"SnapshotIntoAFifo", "snapshot",
                [](const fs::path& d) { return Fifo(d / "pipe.png"); },
                "is a FIFO, " + kNotRegular},
        Refusal{"RenderIntoAFifo", "render", [](const fs::path& d) { return Fifo(d / "pipe.mp4"); },
                "is a FIFO, " + kNotRegular},
        Refusal{"SnapshotIntoALinkToAFifo", "snapshot",
                [](const fs::path& d) {
                    // The returned path is not needed, because the output is the link. The refusal
                    // must therefore depend on what the link points to.
                    Fifo(d / "pipe");
                    fs::create_symlink("pipe", d / "link.png");
                    return (d / "link.png").string();
                },
                "is a FIFO, " + kNotRegular},
        Refusal{"FramesIntoAFifo", "frames", [](const fs::path& d) { return Fifo(d / "pipe"); },
                "exists and is not a folder"},
        Refusal{"DemoIntoAFifo", "demo",
                [](const fs::path& d) {
                    // The demo is given a folder and picks the file names itself, so the FIFO is
                    // placed under one of those names inside it.
                    fs::create_directory(d / "out");
                    Fifo(d / "out" / "demo.mp4");
                    return (d / "out").string();
                },
                "is a FIFO, " + kNotRegular},
        // A name ending in '/' asks for a folder of videos.
        Refusal{"RenderIntoAFileAsIfAFolder", "render",
                [](const fs::path& d) {
                    std::ofstream(d / "out.mp4") << "mine";
                    // The slash is added to the finished string, so the path names a regular file
                    // but asks for a folder.
                    return (d / "out.mp4").string() + "/";
                },
                "is not a folder"},
        Refusal{"SnapshotNoOverwrite",
                "snapshot",
                [](const fs::path& d) {
                    std::ofstream(d / "still.png") << "mine";
                    return (d / "still.png").string();
                },
                kKept,
                {"-n"}},
        Refusal{"RenderNoOverwrite",
                "render",
                [](const fs::path& d) {
                    std::ofstream(d / "clip.mp4") << "mine";
                    return (d / "clip.mp4").string();
                },
                kKept,
                {"--no-overwrite"}},
        Refusal{"FramesNoOverwrite",
                "frames",
                [](const fs::path& d) {
                    // The folder is empty, which the frames command accepts without -n, as
                    // LinkIsFollowedForEveryCommand shows. The refusal therefore comes from the
                    // option.
                    fs::create_directory(d / "frames");
                    return (d / "frames").string();
                },
                kKept,
                {"-n"}},
        Refusal{"DemoNoOverwrite",
                "demo",
                [](const fs::path& d) {
                    fs::create_directory(d / "out");
                    // A single existing file among the demo's outputs is enough for the refusal,
                    // even though its folder may exist.
                    std::ofstream(d / "out" / "demo.png") << "mine";
                    return (d / "out").string();
                },
                kKept,
                {"-n"}}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// Not a row of the table, because GTEST_SKIP returns from the test and cannot be used in a prepare
// function that returns a string.
TEST(CliOutputs, DeviceIsRefusedAndStaysADevice) {
    ScratchFolder folder;
    const Inputs inputs(folder.path());
    const fs::path device = folder.path() / "null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device needs privilege";
    }
    for (const char* command : {"snapshot", "render"}) {
        // Both commands get the same node, so the second run also depends on the first one having
        // left it in place.
        const ProgramResult result = RunProgram(Command(command, folder.path(), device.string()));
        EXPECT_EQ(result.exitStatus, kOutputError) << command;
        // The whole error output is compared, final newline included, which also proves that it is
        // a single line.
        EXPECT_EQ(result.err, "morvane: " + device.string() +
                                  ": is a character device, not a regular file; an output "
                                  "replaces only regular files\n");
        EXPECT_TRUE(fs::is_character_file(device));
    }
    inputs.ExpectUntouched();
}

// The file a link points to is replaced in its own folder; the link stays.
TEST(CliOutputs, LinkIsFollowedForEveryCommand) {
    ScratchFolder folder;
    const Inputs inputs(folder.path());
    const fs::path store = folder.path() / "store";
    fs::create_directory(store);
    // The targets are relative to the links' folder. Those of still.png and clip.mp4 do not exist
    // yet, so the program has to create a file through a dangling link.
    for (const char* name : {"still.png", "clip.mp4", "frames"}) {
        fs::create_symlink(fs::path("store") / name, folder.path() / name);
    }
    // Only the frames link gets an existing target, an empty folder.
    fs::create_directory(store / "frames");
    for (const auto& [command, name] :
         {std::pair{"snapshot", "still.png"}, std::pair{"render", "clip.mp4"},
          std::pair{"frames", "frames"}}) {
        const ProgramResult result =
            RunProgram(Command(command, folder.path(), (folder.path() / name).string()));
        // Fatal, because the checks below read the files these runs must have produced.
        ASSERT_EQ(result.exitStatus, 0) << command << ": " << result.err;
    }
    for (const char* name : {"still.png", "clip.mp4", "frames"}) {
        EXPECT_TRUE(fs::is_symlink(folder.path() / name)) << name;
    }
    // A PNG file starts with one non-text byte followed by the letters "PNG", so characters 1 to 3
    // identify it.
    EXPECT_EQ(Contents(store / "still.png").substr(1, 3), "PNG");
    EXPECT_GT(fs::file_size(store / "clip.mp4"), 0u);
    // 0.3 seconds at 10 frames a second gives 3 files.
    EXPECT_EQ(ScratchFolder::Entries(store / "frames").size(), 3u);
    // The frames folder holds three files but counts as one name, since only one level is listed.
    // A temporary file left next to the targets would show up here.
    EXPECT_EQ(ScratchFolder::Entries(store),
              (std::vector<std::string>{"clip.mp4", "frames", "still.png"}));
    inputs.ExpectUntouched();
}

TEST(CliOutputs, ReplacedFileKeepsItsPermissions) {
    ScratchFolder folder;
    const Inputs inputs(folder.path());
    const fs::path still = folder.path() / "still.png";
    std::ofstream(still) << "old";
    // Readable and writable by the owner alone, which is narrower than new files usually get, so a
    // replacement created with default permissions would be noticed.
    fs::permissions(still, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(RunProgram(Command("snapshot", folder.path(), still.string())).exitStatus, 0);
    // Proves that the file really was replaced. Otherwise the permission check would pass on the
    // untouched old file.
    EXPECT_EQ(Contents(still).substr(1, 3), "PNG");
    EXPECT_EQ(fs::status(still).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace morvane::host
