// The settings file as the host hands it to the module: what the module
// cannot read at all is an error naming the cause, the rest is diagnosed
// from the very bytes the module reads.
#include "host/settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "host/settings/settings_template.h"
#include "ini/ini_file.h"
#include "tests/host/support/path_kind.h"
#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

using morvane::testing::MakePathOfKind;
using morvane::testing::PathKind;
using morvane::testing::ScratchFolder;

// Binary mode keeps the bytes as given, so text.size() is also the file's size. The stream is a
// temporary that closes at the end of the statement, so the text is on disk before a check opens
// the file.
void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The error that checking the file gives, if any.
std::optional<SettingsFileError> ErrorOf(const std::filesystem::path& file) {
    // Only the settings error is turned into a value; an exception of another type passes through
    // and fails the test.
    try {
        CheckSettingsFile(file);
    } catch (const SettingsFileError& error) {
        return error;
    }
    return std::nullopt;
}

struct ProblemCase {
    const char* name;
    PathKind kind;
    // The lookup then fails because a parent is not a folder, a different system error from a name
    // that is absent, yet it must be reported as missing too.
    bool insideAFile;  // the path's folder is a regular file
    SettingsFileProblem problem;
    // The whole of what(), compared exactly.
    const char* cause;
};

void PrintTo(const ProblemCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFileProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(SettingsFileProblems, AreErrorsNamingTheCause) {
    ScratchFolder folder;
    std::filesystem::path path = folder.path() / "settings.ini";
    if (GetParam().insideAFile) {
        WriteText(folder.path() / "plain", "x");
        path = folder.path() / "plain" / "settings.ini";
    }
    ASSERT_TRUE(MakePathOfKind(path, GetParam().kind));
    const std::optional<SettingsFileError> error = ErrorOf(path);
    // Must stop the test here, since the lines below look inside the optional.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->problem(), GetParam().problem);
    EXPECT_EQ(std::string(error->what()), GetParam().cause);
}

// The FIFO has no writer, so a plain blocking open for reading would wait for ever: a check that
// opened the path before looking at its type would hang here, not fail.
INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsFileProblems,
    ::testing::Values(ProblemCase{"Missing", PathKind::kNothing, false,
                                  SettingsFileProblem::kMissing, "no such settings file"},
                      ProblemCase{"InsideAFile", PathKind::kNothing, true,
                                  SettingsFileProblem::kMissing, "no such settings file"},
                      ProblemCase{"Folder", PathKind::kFolder, false, SettingsFileProblem::kFolder,
                                  "is a folder, not a settings file"},
                      ProblemCase{
                          "Fifo", PathKind::kFifo, false, SettingsFileProblem::kNotAFile,
                          "is a FIFO, not a settings file (the module reads only regular files)"}),
    [](const ::testing::TestParamInfo<ProblemCase>& param) { return param.param.name; });

// /dev/zero never reaches an end of file, so the type has to be settled before any attempt to read
// it whole.
TEST(SettingsFile, DeviceIsNotASettingsFile) {
    const std::optional<SettingsFileError> error = ErrorOf("/dev/zero");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->problem(), SettingsFileProblem::kNotAFile);
    EXPECT_EQ(std::string(error->what()),
              "is a device, not a settings file (the module reads only regular files)");
}

// Whether checking the file fails as unreadable with "Permission denied".
bool RefusedAsUnreadable(const std::filesystem::path& file) {
    // Gives a plain bool instead of using test macros, so that the forked child below can turn it
    // into an exit status.
    const std::optional<SettingsFileError> error = ErrorOf(file);
    return error && error->problem() == SettingsFileProblem::kUnreadable &&
           std::string(error->what()) == "Permission denied";
}

TEST(SettingsFile, UnreadableFileIsAnError) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "locked.ini";
    WriteText(path, "[Morvane]\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // An ordinary user is already stopped by the mode, so no child is needed.
    if (geteuid() != 0) {
        EXPECT_TRUE(RefusedAsUnreadable(path));
        return;
    }
    // Root reads any file whatever its mode: the check runs in a child that
    // has given root up for the unprivileged "nobody".
    std::filesystem::permissions(
        folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    // The execute bit given to others above lets this user pass through the folder, so that the
    // refusal comes from the file's own mode and not from the folder's.
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once setuid has given root up, the process may no longer change
        // its group.
        const bool dropped = setgid(kNobody) == 0 && setuid(kNobody) == 0;
        // _exit leaves at once, without the destructors, exit handlers and buffered output that
        // the child copied from the parent. A failed expectation in the child would not reach the
        // parent, so the status carries the result.
        _exit(dropped ? (RefusedAsUnreadable(path) ? 0 : 1) : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as unreadable; 2: could not drop root";
}

TEST(SettingsFile, LongerThanTheModuleReadsIsSaidFirst) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "long.ini";
    // The key past the bound is not seen, as the module would not see it.
    const std::string text =
        "[Morvane]\n;" + std::string(kIniFileReadBound, 'x') + "\nDrawRatio=700\n";
    // The header and the semicolon take 11 bytes and the filler 1048576, so the key starts at
    // offset 1048588, past the bound. As a comment line, the filler raises no warning of its own.
    WriteText(path, text);
    const SettingsDiagnosis diagnosis = CheckSettingsFile(path);
    ASSERT_FALSE(diagnosis.warnings.empty());
    EXPECT_EQ(diagnosis.warnings[0].line, 0u);
    EXPECT_EQ(diagnosis.warnings[0].text, "only the first 1048576 of its " +
                                              std::to_string(text.size()) +
                                              " bytes are read; keys further on take their "
                                              "defaults");
    // Index 3 is DrawRatio in the order of the keys; 700 here would mean the diagnosis had read
    // further than the module.
    EXPECT_EQ(diagnosis.values[3].value, MORVANE_DEFAULT_DRAW_RATIO);
}

TEST(SettingsFile, WarningLinesNameTheFileAndTheLine) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "a.ini";
    WriteText(path, "[Morvane]\nStretchBall=0\n");
    const std::vector<std::string> lines = SettingsWarningLines("a.ini", CheckSettingsFile(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "morvane: a.ini: line 2: unknown key 'StretchBall' (did you mean StrechBall?); "
              "the module ignores it");
    // Writing again empties the file first. The warning now concerns the whole file, so its line
    // has no "line N" part.
    WriteText(path, "");
    EXPECT_EQ(SettingsWarningLines("a.ini", CheckSettingsFile(path)),
              std::vector<std::string>{
                  "morvane: a.ini: no [Morvane] section; every setting takes its default"});
}

// A flood of one mistake: a screenful of lines, then one that counts the
// rest.
TEST(SettingsFile, WarningLinesEndWithTheCountOfWhatIsNotShown) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "a.ini";
    std::string text = "[Morvane]\n";
    for (int i = 0; i < 25; ++i) {
        text += "x\n";
    }
    WriteText(path, text + "Speed=1\n");
    const std::vector<std::string> lines = SettingsWarningLines("a.ini", CheckSettingsFile(path));
    // Twenty of the 25 lines are shown, then the Speed warning, then the closing count of the
    // other 5: 22 in all.
    ASSERT_EQ(lines.size(), kMaxWarningsPerKind + 2);
    // The unknown key comes after the suppressed lines and is still shown, because the limit is
    // kept for each kind separately.
    EXPECT_EQ(lines[kMaxWarningsPerKind],
              "morvane: a.ini: line 27: unknown key 'Speed'; the module reads only BallColour, "
              "LeftColour, RightColour, DrawRatio and StrechBall");
    EXPECT_EQ(lines.back(),
              "morvane: a.ini: 5 more warnings not shown: lines that are not key lines");
}

TEST(NewSettingsText, ReadsBackAsEveryDefaultWithNothingToSay) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "new.ini";
    WriteText(path, NewSettingsText());
    const SettingsDiagnosis diagnosis = CheckSettingsFile(path);
    // The message is built only on failure, when there is a first warning to index.
    EXPECT_TRUE(diagnosis.warnings.empty()) << diagnosis.warnings[0].text;
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        EXPECT_EQ(diagnosis.values[i].value, kSettingsKeys[i].defaultValue)
            << kSettingsKeys[i].name;
        // The value alone proves little, as an absent key gives the default too. A line other than
        // 0 shows that the template really sets the key.
        EXPECT_NE(diagnosis.values[i].line, 0u) << kSettingsKeys[i].name << " is written out";
    }
}

}  // namespace
}  // namespace morvane::host
