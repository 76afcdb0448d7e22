// `morvane settings check|new` and the settings file of a run, end to end:
// the values the module will use on standard output, one warning line per
// mistake on standard error, and a path the module cannot read refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "host/output/wav_writer.h"
#include "host/settings/settings_diagnosis.h"
#include "host/settings/settings_template.h"
#include "tests/host/support/path_kind.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

using morvane::testing::Lines;
using morvane::testing::MakePathOfKind;
using morvane::testing::PathKind;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

// SnapshotWith names this module outright, so the result does not depend on which module the
// program would pick by default.
const std::string kRecording = std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";

// Replaces whatever the file held. The unnamed stream is closed at the end of the statement, so
// the text is written out before a test starts the program on it.
void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened gives empty text, not a failure of its own; it shows only in the
// comparison the caller makes.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A view, not a copy: the text must outlive its use. A temporary passed in, as with ReadText(file)
// below, lasts until the end of the full statement.
std::span<const std::byte> Bytes(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// A snapshot of a tenth of a second of a tone, by the recording module,
// with the settings file given.
ProgramResult SnapshotWith(const ScratchFolder& folder, const std::filesystem::path& settings) {
    const std::filesystem::path audio = folder.path() / "tone.wav";
    // 4410 frames at 44.1 kHz are 0.1 s, which is enough for the one picture taken at time 0.
    AudioClip clip;
    clip.left.assign(4410, 0.25f);
    clip.right.assign(4410, -0.25f);
    WriteWav(clip, audio);
    // With -q, callers can compare the whole of standard error with the warning or refusal they
    // expect. They also look for a.png by name.
    return RunProgram({MORVANE_PROGRAM, "snapshot", audio.string(), "--at", "0", "-o",
                       (folder.path() / "a.png").string(), "--module", kRecording, "--settings",
                       settings.string(), "-q"});
}

TEST(SettingsCheck, PrintsTheValuesTheModuleUsesAsAFileThatReadsTheSame) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "mine.ini";
    WriteText(file, "[Morvane]\nLeftColour=#00FF00\nDrawRatio=700\nStretchBall=0\n");
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "settings", "check", file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                     "[Morvane]",
                                     "BallColour=0x80505050   ; the default",
                                     "LeftColour=0x00000000   ; line 2",
                                     "RightColour=0x80FFC000  ; the default",
                                     "DrawRatio=700           ; line 3",
                                     "StrechBall=1            ; the default",
                                 }));
    const std::vector<std::string> warnings = Lines(result.err);
    ASSERT_EQ(warnings.size(), 2u) << result.err;
    // rfind from position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the wording free.
    EXPECT_EQ(warnings[0].rfind("morvane: " + file.string() + ": line 2: LeftColour value", 0), 0u)
        << warnings[0];
    EXPECT_EQ(warnings[1].rfind("morvane: " + file.string() + ": line 4: unknown key", 0), 0u)
        << warnings[1];

    // What it printed is a clean file of the same values.
    const SettingsDiagnosis printed = DiagnoseSettings(Bytes(result.out));
    // The message is evaluated only when the check fails, so warnings[0] is not read from an empty
    // list.
    EXPECT_TRUE(printed.warnings.empty()) << printed.warnings[0].text;
    const SettingsDiagnosis original = DiagnoseSettings(Bytes(ReadText(file)));
    // Values are compared, not spellings: #00FF00 in the original and 0x00000000 in the printed
    // file must both come to 0.
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        EXPECT_EQ(printed.values[i].value, original.values[i].value) << kSettingsKeys[i].name;
    }
}

// Paths the module would read as all defaults without a word.
struct UnreadableCase {
    // Also the last part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    PathKind kind;
    // The text expected after the path and a colon, to the end of the line.
    const char* cause;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsPathRefused : public ::testing::TestWithParam<UnreadableCase> {
  protected:
    std::filesystem::path MakePath(const ScratchFolder& folder) {
        const std::filesystem::path path = folder.path() / "settings.ini";
        // EXPECT, as a fatal ASSERT returns without a value and does not compile in a function
        // that returns a path.
        EXPECT_TRUE(MakePathOfKind(path, GetParam().kind));
        return path;
    }
    void ExpectRefused(const ProgramResult& result, const std::filesystem::path& path) {
        // An input that cannot be read gives 3, apart from 2 for a wrong command line and 5 for a
        // file that cannot be written.
        EXPECT_EQ(result.exitStatus, 3);
        EXPECT_EQ(Lines(result.err),
                  std::vector<std::string>{"morvane: " + path.string() + ": " + GetParam().cause})
            << result.err;
    }
};

TEST_P(SettingsPathRefused, ByTheCheck) {
    ScratchFolder folder;
    const std::filesystem::path path = MakePath(folder);
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "settings", "check", path.string()});
    ExpectRefused(result, path);
    // Not even the defaults are printed, so a refused path cannot pass for an empty settings file.
    EXPECT_EQ(result.out, "");
}

TEST_P(SettingsPathRefused, ByARun) {
    ScratchFolder folder;
    const std::filesystem::path path = MakePath(folder);
    ExpectRefused(SnapshotWith(folder, path), path);
    // The refusal must leave no picture behind, not merely report an error.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "a.png"));
}

// Each path is tried by both tests above. Nothing writes to the FIFO, so a program that simply
// opened it for reading would wait and hang the test.
INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsPathRefused,
    ::testing::Values(UnreadableCase{"Missing", PathKind::kNothing, "no such settings file"},
                      UnreadableCase{"Folder", PathKind::kFolder,
                                     "is a folder, not a settings file"},
                      UnreadableCase{"Fifo", PathKind::kFifo,
                                     "is a FIFO, not a settings file (the module reads "
                                     "only regular files)"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& param) { return param.param.name; });

TEST(SettingsOfARun, WarningsArePrintedAndTheRunGoesOn) {
    ScratchFolder folder;
    const std::filesystem::path settings = folder.path() / "s.ini";
    WriteText(settings, "[Morvane]\nStretchBall=0\n");
    const ProgramResult result = SnapshotWith(folder, settings);
    // Warnings leave the exit status at 0, unlike a path that is refused.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Lines(result.err),
              std::vector<std::string>{"morvane: " + settings.string() +
                                       ": line 2: unknown key 'StretchBall' (did you mean "
                                       "StrechBall?); the module ignores it"});
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "a.png"));
}

TEST(SettingsNew, WritesTheCommentedDefaultsToStandardOutput) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "settings", "new"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, NewSettingsText());
    EXPECT_EQ(result.err, "");
}

// Installs and releases ship the same file as module/morvane-sample.ini;
// it must not drift from what the program writes (regenerate it with
// "morvane settings new > module/morvane-sample.ini").
TEST(SettingsNew, IsTheShippedSampleFile) {
    // Compared byte for byte, so a change in line ends or spacing fails too.
    EXPECT_EQ(ReadText(MORVANE_SAMPLE_SETTINGS), NewSettingsText());
}

TEST(SettingsNew, CreatesTheFileButNeverOverwrites) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "new.ini";
    ProgramResult result = RunProgram({MORVANE_PROGRAM, "settings", "new", file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadText(file), NewSettingsText());

    // Other text than the template, so that an overwrite by the second run would show in the
    // contents.
    WriteText(file, "[Morvane]\nDrawRatio=700\n");
    result = RunProgram({MORVANE_PROGRAM, "settings", "new", file.string()});
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(Lines(result.err),
              std::vector<std::string>{"morvane: " + file.string() +
                                       ": already exists; not overwritten (remove it first, or "
                                       "choose another name)"});
    EXPECT_EQ(ReadText(file), "[Morvane]\nDrawRatio=700\n");

    // Not through a link either, even one that points nowhere yet.
    const std::filesystem::path link = folder.path() / "link.ini";
    // exists() follows links and calls this one missing, so a check by it alone would let the
    // program create target.ini through the link.
    std::filesystem::create_symlink(folder.path() / "target.ini", link);
    result = RunProgram({MORVANE_PROGRAM, "settings", "new", link.string()});
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "target.ini"));
}

TEST(SettingsNew, MissingFolderIsAnOutputError) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "none" / "new.ini";
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "settings", "new", file.string()});
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(Lines(result.err), std::vector<std::string>{"morvane: " + file.string() +
                                                          ": its folder does not exist"});
    // The program must not create the missing folder either.
    EXPECT_TRUE(morvane::testing::ScratchFolder::Entries(folder.path()).empty());
}

TEST(SettingsCommand, NeedsCheckOrNew) {
    const ProgramResult result = RunProgram({MORVANE_PROGRAM, "settings"});
    EXPECT_EQ(result.exitStatus, 2);
    // Only the number of lines is fixed here, not their wording.
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
}

}  // namespace
}  // namespace morvane::host
