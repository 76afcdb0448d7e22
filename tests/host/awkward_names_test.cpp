// Output names with any bytes a file system takes, up to NAME_MAX, in a
// folder whose own name is awkward too, through every command that writes:
// a video in one piece and in segments, a snapshot, a frames folder, and a
// batch of songs. Each must succeed and leave exactly its output, under
// the name given, and nothing else. And paths as long as the system takes
// (PATH_MAX - 1 bytes), input and output alike, in folders made deep at
// test time.
#include <gtest/gtest.h>

#include <algorithm>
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

// A folder under `base` whose path is `length` bytes long, made of folders
// of at most NAME_MAX bytes each.
fs::path DeepFolder(const fs::path& base, std::size_t length) {
    fs::path folder = base;
    while (folder.native().size() < length) {
        const std::size_t left = length - folder.native().size() - 1;  // less the '/'
        // A last piece too short for a name of its own is shared with the
        // one before.
        std::size_t piece = std::min<std::size_t>(left, NAME_MAX);
        if (left > NAME_MAX && left - NAME_MAX < 2) {
            piece = NAME_MAX - 2;
        }
        folder /= std::string(piece, 'd');
    }
    fs::create_directories(folder);
    return folder;
}

// Every file of the run in one folder, each path PATH_MAX - 1 bytes long:
// the tone it reads and every output (their names all five bytes long).
TEST(LongestPaths, EveryCommandReadsAndWritesThem) {
    ScratchFolder scratch;
    const fs::path deep = DeepFolder(scratch.path(), PATH_MAX - 1 - std::string("/t.wav").size());
    const fs::path tone = deep / "t.wav";
    ASSERT_EQ(tone.native().size(), static_cast<std::size_t>(PATH_MAX - 1));
    // Written where libsndfile takes the name (it refuses names of more
    // than 1023 bytes; the host's decoder falls back to ffmpeg for them).
    morvane::testing::WriteTone(scratch.path() / "t.wav", 1.0);
    fs::rename(scratch.path() / "t.wav", tone);
    const auto run = [&](std::vector<std::string> arguments, const std::string& name) {
        arguments.insert(arguments.begin(), MORVANE_PROGRAM);
        arguments.insert(arguments.end(),
                         {"--module", morvane::testing::VideoModule(), "-q", "--size", "64x48"});
        const ProgramResult result = RunProgram(arguments);
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
        EXPECT_EQ(result.err, "") << name;
        std::vector<std::string> expected = {"t.wav", name};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ScratchFolder::Entries(deep), expected) << name;
        fs::remove_all(deep / name);
    };
    run({"render", tone.string(), "-o", (deep / "v.mp4").string(), "--segments", "1"}, "v.mp4");
    run({"render", tone.string(), "-o", (deep / "v.mp4").string(), "--segments", "2", "--preset",
         "ultrafast"},
        "v.mp4");
    run({"snapshot", tone.string(), "--at", "0.5", "-o", (deep / "p.png").string()}, "p.png");
    run({"frames", tone.string(), "--fps", "5", "-o", (deep / "fffff").string()}, "fffff");
    run({"render", tone.string(), "-o", deep.string() + "/"}, "t.mp4");
}

INSTANTIATE_TEST_SUITE_P(Names, AwkwardNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<AwkwardName>& param) {
                             return param.param.name;
                         });

}  // namespace
}  // namespace morvane::host
