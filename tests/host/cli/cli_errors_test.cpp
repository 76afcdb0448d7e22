// The morvane program's failures: one line "morvane: SUBJECT: cause", the
// exit status of the kind, and nothing left in the output folder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "host/output/image_formats.h"
#include "host/output/video_formats.h"
#include "host/output/wav_writer.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

namespace morvane::host {
namespace {

using morvane::testing::Lines;
using morvane::testing::ProgramOptions;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::WithPermissionChecks;
using morvane::testing::WriteTone;

// The path comes from a build-time macro, so it holds no {dir} marker and passes through Expand
// unchanged.
const std::string kRecording = std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";

// One row of the table below: a command line and the failure it must give. Rows fill the fields by
// position, so a reordered or inserted field changes the meaning of every row.
struct ErrorCase {
    // Used as the test's name suffix, so it must be unique in the table and made of letters,
    // digits and underscores only.
    std::string name;
    // Arguments after the program; {dir} is replaced by the case's folder.
    std::vector<std::string> arguments;
    // The rows expect 2 for a command line that cannot be carried out, 3 for an input file that
    // cannot be read, 4 for a module and 5 for an output, which includes a missing ffmpeg.
    int exitStatus;
    // Matched in full, up to the ": " that follows it. It is a path in some rows, and an option, a
    // command or a word such as "usage" in others.
    std::string subject;     // what the line names after "morvane: "; {dir} replaced
    // Searched for anywhere in the line, so a row needs to quote only the telling words of the
    // message.
    std::string cause;       // part of the cause; {dir} replaced
    // Last and defaulted, so that rows which do not care about PATH can leave it out.
    bool emptyPath = false;  // run with a PATH that holds no ffmpeg
};

// Shown by name in test output rather than as bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

// Fills in the markers of a table row once the scratch folder is known, since the rows are built
// before any folder exists. Arguments, subject and cause all go through here, so the expected text
// names the same paths as the command line.
std::string Expand(std::string text, const std::filesystem::path& dir) {
    // Each pass searches again from the start and ends when no marker is left, so the folder's
    // path must not itself contain a marker. The 5 is the length of "{dir}".
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
        text.replace(at, 5, dir.string());
    }
    // {leaf} is the last component of the folder's path. With the folder /tmp/x1,
    // "{dir}/../{leaf}/tone.wav" becomes "/tmp/x1/../x1/tone.wav", a second spelling of
    // /tmp/x1/tone.wav.
    for (std::size_t at; (at = text.find("{leaf}")) != std::string::npos;) {
        text.replace(at, 6, dir.filename().string());
    }
    return text;
}

// The instantiation prefix makes the parameterized suite "Failures/CliErrors", so the plain
// TEST(CliErrors, ...) further down can use the same name without sharing this fixture.
class CliErrors : public ::testing::TestWithParam<ErrorCase> {};

// Lays out the same fixtures for each row, runs the program once, then checks the status, the
// single error line and the folders. A row that needs another file must also have it added to the
// fixture list at the end, or the last check fails.
TEST_P(CliErrors, OneLineRightStatusNothingLeft) {
    const ErrorCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path dir = folder.path();
    // SnapshotPastTheEnd asks for second 3 and expects "ends at 0.500 s", so this length and that
    // row must change together.
    WriteTone(dir / "tone.wav", 0.5);
    // Plain text under a module's extension. It serves both as a module that cannot be loaded and
    // as an audio file that cannot be decoded. The temporary stream closes at the end of the
    // statement, so the text is on disk before the program starts.
    std::ofstream(dir / "notes.svp") << "not a module\n";
    // Created up front so that a row writing to {dir}/out fails for its own cause and not for a
    // missing folder. ListIsAFolder also uses it as a folder given in place of a list.
    std::filesystem::create_directory(dir / "out");

    std::vector<std::string> arguments = {MORVANE_PROGRAM};
    for (const std::string& argument : c.arguments) {
        arguments.push_back(Expand(argument, dir));
    }
    ProgramOptions options;
    // PATH names a folder that exists but is empty, so the lookup of ffmpeg fails even on a
    // machine that has it installed.
    if (c.emptyPath) {
        std::filesystem::create_directory(dir / "empty-bin");
        options.environment["PATH"] = (dir / "empty-bin").string();
    }
    const ProgramResult result = RunProgram(arguments, options);

    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    // Fatal, because the checks below index lines[0], which does not exist when the program
    // printed nothing.
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // For the NoCommand row this gives "morvane: usage: ". The closing ": " keeps a longer subject
    // that merely starts with the expected one from passing.
    const std::string prefix = "morvane: " + Expand(c.subject, dir) + ": ";
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // starts-with test.
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(Expand(c.cause, dir)), std::string::npos) << lines[0];
    // No bound is printed as the 309 digits of the largest double.
    EXPECT_FALSE(std::regex_search(lines[0], std::regex("[0-9]{20}"))) << lines[0];
    // Rows that would create a folder here, such as {dir}/out/f for GainZero, must not leave even
    // an empty one.
    EXPECT_TRUE(ScratchFolder::Entries(dir / "out").empty());
    // Nothing but the fixtures, not even a hidden temporary file.
    std::vector<std::string> fixtures = {"notes.svp", "out", "tone.wav"};
    // The comparison below depends on order and the expected names are alphabetical, so
    // "empty-bin" goes in front of "notes.svp".
    if (c.emptyPath) {
        fixtures.insert(fixtures.begin(), "empty-bin");
    }
    EXPECT_EQ(ScratchFolder::Entries(dir), fixtures);
}

// Rows that test an option's value, such as --gain 0, name no module, so the usage error has to
// come without one. Values sit just outside a limit where that matters: 30000/100 is a rate of 300
// against a maximum of 240, --crf 64 is one above 63, and 641 is an odd width. The closing
// function turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Failures, CliErrors,
    ::testing::Values(
        ErrorCase{"MissingAudio",
                  {"render", "{dir}/missing.wav", "-o", "{dir}/out/a.mp4", "--module", kRecording},
                  3,
                  "{dir}/missing.wav",
                  ""},
        ErrorCase{"AudioThatIsNoAudio",
                  {"render", "{dir}/notes.svp", "-o", "{dir}/out/a.mp4", "--module", kRecording},
                  3,
                  "{dir}/notes.svp",
                  ""},
        ErrorCase{
            "NotAModule",
            {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.mp4", "--module", "{dir}/notes.svp"},
            4,
            "{dir}/notes.svp",
            "not a loadable module"},
        ErrorCase{"ModuleWithoutQueryModule",
                  {"snapshot", "{dir}/tone.wav", "--at", "0", "-o", "{dir}/out/a.png", "--module",
                   std::string(MORVANE_TEST_MODULE_DIR) + "/no_query_module.svp"},
                  4,
                  std::string(MORVANE_TEST_MODULE_DIR) + "/no_query_module.svp",
                  "exports no QueryModule"},
        ErrorCase{"MissingModule",
                  {"info", "{dir}/nothing.svp"},
                  4,
                  "{dir}/nothing.svp",
                  "no such module file"},
        ErrorCase{"MissingSettings",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.mp4", "--module", kRecording,
                   "--settings", "{dir}/none.ini"},
                  3,
                  "{dir}/none.ini",
                  "no such settings file"},
        ErrorCase{"MissingFfmpeg",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.mp4", "--module", kRecording,
                   "--size", "64x64"},
                  5,
                  "ffmpeg",
                  "not found",
                  true},
        ErrorCase{"MissingOutputFolder",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/sub/a.mp4", "--module", kRecording},
                  5,
                  "{dir}/out/sub/a.mp4",
                  "folder {dir}/out/sub does not exist"},
        ErrorCase{"OutputFolderIsAFile",
                  {"snapshot", "{dir}/tone.wav", "--at", "0", "-o", "{dir}/tone.wav/a.png",
                   "--module", kRecording},
                  5,
                  "{dir}/tone.wav/a.png",
                  "not a folder"},
        ErrorCase{"FramesIntoAFullFolder",
                  {"frames", "{dir}/tone.wav", "-o", "{dir}", "--module", kRecording},
                  5,
                  "{dir}",
                  "not empty"},
        ErrorCase{"UnknownOption", {"render", "--colour", "red"}, 2, "render", "--help"},
        ErrorCase{"NoCommand", {}, 2, "usage", "--help"},
        ErrorCase{"BadSize",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.mp4", "--size", "641x480"},
                  2,
                  "--size",
                  "even"},
        ErrorCase{"TransparentMp4",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.mp4", "--transparent"},
                  2,
                  "{dir}/out/a.mp4",
                  ".webm"},
        ErrorCase{"FullChromaWithVp9Alpha",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.webm", "--transparent",
                   "--chroma", "444"},
                  2,
                  "--chroma",
                  "VP9 with alpha stores 420 only"},
        ErrorCase{"HalfChromaPipeForFullChroma",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.mp4", "--chroma", "444",
                   "--pipe-format", "yuv420p"},
                  2,
                  "--pipe-format",
                  "yuv420p carries 420 colour; --chroma 444 needs bgra or yuv444p"},
        ErrorCase{"UnknownChroma",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.mp4", "--chroma", "422"},
                  2,
                  "render",
                  "--chroma: 422 not in {420,444}"},
        ErrorCase{"UnknownVideoExtension",
                  {"render", "{dir}/tone.wav", "-o", "{dir}/out/a.avi", "--module", kRecording},
                  2,
                  "{dir}/out/a.avi",
                  "cannot write '.avi' files; videos are written as .mp4"},
        // Never PNG bytes under another name.
        ErrorCase{"SnapshotAsJpeg",
                  {"snapshot", "{dir}/tone.wav", "--at", "0", "-o", "{dir}/out/a.jpg", "--module",
                   kRecording},
                  2,
                  "{dir}/out/a.jpg",
                  "cannot write '.jpg' files; images are written as .png (PNG)"},
        ErrorCase{"OutputOverTheInput",
                  {"render", "{dir}/tone.wav", "-o",
                   "{dir}/../" + std::string("{leaf}") + "/tone.wav", "--module", kRecording},
                  5,
                  "{dir}/../{leaf}/tone.wav",
                  "is the same file as the audio file ({dir}/tone.wav)"},
        // A list of inputs that is missing, a folder or empty says so.
        ErrorCase{
            "ListMissing",
            {"render", "--list", "{dir}/songs.txt", "-o", "{dir}/out/", "--module", kRecording},
            3,
            "{dir}/songs.txt",
            "no such file"},
        ErrorCase{"ListIsAFolder",
                  {"render", "--list", "{dir}/out", "-o", "{dir}/out/", "--module", kRecording},
                  3,
                  "{dir}/out",
                  "cannot be read: Is a directory"},
        ErrorCase{"ListNamesNoFile",
                  {"render", "--list", "/dev/null", "-o", "{dir}/out/", "--module", kRecording},
                  2,
                  "/dev/null",
                  "names no audio file"},
        // A newline or an ESC in a name neither splits the line nor reaches
        // the terminal raw.
        ErrorCase{"ControlCharactersInAName",
                  {"render", "{dir}/two\nlines\x1b[2J.wav", "-o", "{dir}/out/a.mp4", "--module",
                   kRecording},
                  3,
                  "{dir}/two\\nlines\\x1b[2J.wav",
                  "no such file"},
        // Numbers: non-finite and out-of-range values are usage errors
        // whose message gives the range in plain numbers.
        ErrorCase{"AtNan",
                  {"snapshot", "{dir}/tone.wav", "--at", "nan", "-o", "{dir}/out/a.png"},
                  2,
                  "snapshot",
                  "--at: 'nan' is not a number"},
        ErrorCase{"AtFarPastAnyAudio",
                  {"snapshot", "{dir}/tone.wav", "--at", "1e18", "-o", "{dir}/out/a.png"},
                  2,
                  "snapshot",
                  "--at: '1e18' is out of range: give a number from 0 to 14400"},
        ErrorCase{"AtNegative",
                  {"snapshot", "{dir}/tone.wav", "--at", "-1", "-o", "{dir}/out/a.png"},
                  2,
                  "snapshot",
                  "give a number from 0 to 14400"},
        ErrorCase{"GainNan",
                  {"render", "{dir}/tone.wav", "--gain", "nan", "-o", "{dir}/out/a.mp4"},
                  2,
                  "render",
                  "--gain: 'nan' is not a number"},
        ErrorCase{"GainZero",
                  {"frames", "{dir}/tone.wav", "--gain", "0", "-o", "{dir}/out/f"},
                  2,
                  "frames",
                  "give a number greater than 0 and at most 1000000"},
        ErrorCase{"FpsNotARate",
                  {"render", "{dir}/tone.wav", "--fps", "abc", "-o", "{dir}/out/a.mp4"},
                  2,
                  "render",
                  "--fps: 'abc' is not a rate (write 30, 29.97 or 30000/1001)"},
        ErrorCase{"FpsOutOfRange",
                  {"render", "{dir}/tone.wav", "--fps", "30000/100", "-o", "{dir}/out/a.mp4"},
                  2,
                  "render",
                  "--fps: '30000/100' is out of range: give a rate from 1 to 240"},
        ErrorCase{
            "CallRateBelowOne",
            {"snapshot", "{dir}/tone.wav", "--at", "0", "--rate", "0.5", "-o", "{dir}/out/a.png"},
            2,
            "snapshot",
            "--rate: '0.5' is out of range: give a rate from 1 to 240"},
        ErrorCase{"CrfOutOfRange",
                  {"render", "{dir}/tone.wav", "--crf", "64", "-o", "{dir}/out/a.mp4"},
                  2,
                  "render",
                  "--crf: '64' is out of range: give a whole number from 0 to 63"},
        ErrorCase{"SnapshotPastTheEnd",
                  {"snapshot", "{dir}/tone.wav", "--at", "3", "-o", "{dir}/out/a.png", "--module",
                   kRecording},
                  2,
                  "--at",
                  "ends at 0.500 s"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

// Kept out of the table because it needs a folder with restricted permissions and a wrapped
// command line. Permission bits do not stop a process running as root, so the expected refusal
// depends on the checks being in force, hence WithPermissionChecks.
TEST(CliErrors, ReadOnlyOutputFolder) {
    ScratchFolder folder;
    WriteTone(folder.path() / "tone.wav", 0.5);
    const std::filesystem::path readOnly = folder.path() / "locked";
    std::filesystem::create_directory(readOnly);
    // Without the write bit no file can be created in the folder. The execute bit stays so that
    // names inside can still be looked up, both by the program and by the exists() check at the
    // end.
    std::filesystem::permissions(
        readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string target = (readOnly / "a.png").string();
    const ProgramResult result = RunProgram(
        WithPermissionChecks({MORVANE_PROGRAM, "snapshot", (folder.path() / "tone.wav").string(),
                              "--at", "0", "-o", target, "--module", kRecording}));
    EXPECT_EQ(result.exitStatus, 5);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // Compared as a whole line, unlike the table rows, so the wording and the system's error text
    // are both fixed here.
    EXPECT_EQ(lines[0], "morvane: " + target + ": cannot write in its folder: Permission denied");
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The same escaping as in ControlCharactersInAName, but for text that comes from inside a module
// and goes to standard output in a successful run.
TEST(CliInfo, ModuleNameIsPrintedEscaped) {
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "info",
                    std::string(MORVANE_TEST_MODULE_DIR) + "/faulty_control_name.svp"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The doubled backslashes stand for the visible characters \n and \x1b. The newlines at both
    // ends require the name to fill one whole line that is not the first of the output.
    EXPECT_NE(result.out.find("\nname:          two\\nlines\\x1b[2J\n"), std::string::npos)
        << result.out;
    // Looks through the whole output, so a raw ESC printed in another field would fail too.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

// The help of each command that writes files names every format it writes.
TEST(CliHelp, NamesTheFormatsEachCommandWrites) {
    const ProgramResult render = RunProgram({MORVANE_PROGRAM, "render", "--help"});
    // Walks the program's own list of video formats, so a format added there must also appear in
    // the help without a change to this test.
    for (const VideoFormat& format : VideoFormats()) {
        EXPECT_NE(render.out.find(format.extension), std::string::npos) << format.extension;
    }
    // These commands are checked for the image extension alone.
    for (const char* command : {"snapshot", "frames", "demo"}) {
        const ProgramResult help = RunProgram({MORVANE_PROGRAM, command, "--help"});
        EXPECT_NE(help.out.find(kPngFormat.extension), std::string::npos) << command;
    }
}

// Asking for help counts as success, with status 0 and the text on standard output.
TEST(CliHelp, EveryCommandHasHelp) {
    for (const char* command : {"render", "snapshot", "frames", "info", "demo"}) {
        const ProgramResult result = RunProgram({MORVANE_PROGRAM, command, "--help"});
        EXPECT_EQ(result.exitStatus, 0) << command;
        // The command's name is part of the searched text, so the program's general help does not
        // pass for a command's own.
        EXPECT_NE(result.out.find("Usage: morvane " + std::string(command)), std::string::npos)
            << result.out;
    }
}

}  // namespace
}  // namespace morvane::host
