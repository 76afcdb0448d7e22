// Paths in a child's messages shown by the names the user knows.
#include "host/process/shown_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::host {
namespace {

// Runs texts through WithShownPaths, which puts the names a user knows in place of the paths in a
// message, and compares each result with the text expected. The rows share kPaths, where the first
// path is a prefix of the second and the second of the third, so a match has to be both whole and
// the longest. PrintTo and the lambda after the rows only label them in the test output.
struct ShownCase {
    std::string name;
    std::string text;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) {
    *out << c.name;
}

// The temporary output of a file, the temporary folder of a frames
// folder, and a file of the run's own whose descriptor number begins the
// first's.
const std::vector<ShownPath> kPaths = {
    {"/proc/self/fd/1", "song.mp4"},
    {"/proc/self/fd/12/AbC", "frames"},
    {"/proc/self/fd/12/AbC/sound.m4a", "video.mp4"},
};

class ShownPaths : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownPaths, NameWhatThePathsStandFor) {
    EXPECT_EQ(WithShownPaths(GetParam().text, kPaths), GetParam().shown);
}

// A path counts only where its name ends: a colon, a quote, a slash or the end of the text may
// follow. In /proc/self/fd/123 a digit follows the first path and in AbCd a letter follows the
// second, so both stay as they are. A leading file: goes together with its path.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShownPaths,
    ::testing::Values(ShownCase{"Bare", "/proc/self/fd/1: No space left on device",
                                "song.mp4: No space left on device"},
                      ShownCase{"AsAFileUrl", "Error closing file:/proc/self/fd/1: I/O error",
                                "Error closing song.mp4: I/O error"},
                      ShownCase{"AtTheEnd", "cannot write /proc/self/fd/1",
                                "cannot write song.mp4"},
                      ShownCase{"EveryOccurrence", "/proc/self/fd/1 -> '/proc/self/fd/1'",
                                "song.mp4 -> 'song.mp4'"},
                      ShownCase{"BelowAFolder", "'/proc/self/fd/12/AbC/frame-000001.png': denied",
                                "'frames/frame-000001.png': denied"},
                      ShownCase{"TheLongestWins", "/proc/self/fd/12/AbC/sound.m4a: Invalid data",
                                "video.mp4: Invalid data"},
                      ShownCase{"OnlyAtTheEndOfAName",
                                "/proc/self/fd/123, /proc/self/fd/1.mp4, /proc/self/fd/12/AbCd",
                                "/proc/self/fd/123, /proc/self/fd/1.mp4, /proc/self/fd/12/AbCd"},
                      ShownCase{"OtherTextUntouched", "ffmpeg exited with status 1",
                                "ffmpeg exited with status 1"},
                      ShownCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<ShownCase>& param) { return param.param.name; });

TEST(ShownPaths, WithoutPathsTextIsItself) {
    EXPECT_EQ(WithShownPaths("/proc/self/fd/1: x", {}), "/proc/self/fd/1: x");
}

}  // namespace
}  // namespace morvane::host
