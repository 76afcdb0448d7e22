// Output names with any bytes a file system takes, up to NAME_MAX, in a
// folder whose own name is awkward too, through every command that writes:
// a video in one piece and in segments, a snapshot, a frames folder, and a
// batch of songs. Each must succeed and leave exactly its output, under
// the name given, and nothing else.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

struct AwkwardName {
    std::string name;
    std::string stem;  // the output's name without its extension
};

void PrintTo(const AwkwardName& c, std::ostream* out) {
    *out << c.name;
}

// NAME_MAX bytes with the longest extension a command here adds (".mp4",
// ".png").
const std::string kLongest(NAME_MAX - 4, 'n');

const std::vector<AwkwardName> kNames = {
    {"Hash", "take #2"},       {"Quotes", "it's \"live\""}, {"Backslash", "a\\b"},
    {"Newline", "two\nlines"}, {"Percent", "100% %d %s"},   {"LeadingDash", "-o -y"},
    {"Colon", "file:x:y"},     {"NameMax", kLongest},
};

class AwkwardNames : public ::testing::TestWithParam<AwkwardName> {
  protected:
    void SetUp() override {
        // The folder is awkward too: a '#' would start a URL's fragment.
        folder_ = scratch_.path() / ("out #1 'x'");
        fs::create_directory(folder_);
        tone_ = scratch_.path() / (GetParam().stem.substr(0, 200) + ".wav");
        morvane::testing::WriteTone(tone_, 1.0);
    }

    ProgramResult Run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), MORVANE_PROGRAM);
        arguments.insert(arguments.end(),
                         {"--module", morvane::testing::VideoModule(), "-q", "--size", "64x48"});
        return RunProgram(arguments);
    }

    void ExpectOnly(const std::string& name, const ProgramResult& result) const {
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ScratchFolder::Entries(folder_), std::vector<std::string>{name});
        fs::remove_all(folder_ / name);
    }

    ScratchFolder scratch_;
    fs::path folder_;
    fs::path tone_;
};

TEST_P(AwkwardNames, EveryCommandWritesThem) {
    const std::string video = GetParam().stem + ".mp4";
    const std::string picture = GetParam().stem + ".png";
    ExpectOnly(video, Run({"render", tone_.string(), "-o", (folder_ / video).string(), "--segments",
                           "1"}));
    ExpectOnly(video, Run({"render", tone_.string(), "-o", (folder_ / video).string(), "--segments",
                           "2", "--preset", "ultrafast"}));
    ExpectOnly(picture, Run({"snapshot", tone_.string(), "--at", "0.5", "-o",
                             (folder_ / picture).string()}));
    ExpectOnly(GetParam().stem, Run({"frames", tone_.string(), "--fps", "5", "-o",
                                     (folder_ / GetParam().stem).string()}));
}

// Songs of awkward names into a folder: each video under its song's name.
TEST_P(AwkwardNames, BatchWritesThem) {
    const fs::path other = scratch_.path() / "other.wav";
    morvane::testing::WriteTone(other, 1.0);
    const ProgramResult result =
        Run({"render", tone_.string(), other.string(), "-o", folder_.string() + "/"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> expected = {tone_.stem().string() + ".mp4", "other.mp4"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ScratchFolder::Entries(folder_), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, AwkwardNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<AwkwardName>& param) {
                             return param.param.name;
                         });

}  // namespace
}  // namespace morvane::host
