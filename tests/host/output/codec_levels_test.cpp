// Only valid streams: a size or rate beyond the highest level of the
// codec's standard is refused before any work, naming the largest size (or
// rate) that fits; 7680x4320 still renders, and ffprobe reads its level.
#include "host/output/codec_levels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

struct LevelCase {
    const char* name;
    const char* output;  // the video's name
    const char* size;
    const char* fps;
    int status;
    const char* line;  // standard error; empty for none
};

void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.name;
}

class CodecLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CodecLevels, RefuseWhatNoLevelHoldsAndNameWhatFits) {
    const LevelCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "blip.wav";
    ASSERT_TRUE(morvane::testing::MakeSound(audio, "sine=d=0.05"));
    const std::filesystem::path video = folder.path() / c.output;
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "render", audio.string(), "-o", video.string(), "--module",
                    morvane::testing::VideoModule(), "--size", c.size, "--fps", c.fps, "--preset",
                    "ultrafast", "-q"});
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    EXPECT_EQ(result.err, c.line);
    if (c.status != 0) {
        EXPECT_EQ(ScratchFolder::Entries(folder.path()), std::vector<std::string>{"blip.wav"});
        return;
    }
    const ProgramResult probe =
        RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height,level", "-of", "csv=p=0", "file:" + video.string()});
    int width = 0;
    int height = 0;
    int level = 0;
    ASSERT_EQ(std::sscanf(probe.out.c_str(), "%d,%d,%d", &width, &height, &level), 3) << probe.out;
    EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), c.size);
    EXPECT_LE(level, 62);
}

INSTANTIATE_TEST_SUITE_P(
    Videos, CodecLevels,
    ::testing::Values(
        LevelCase{"H264At8K", "v.mp4", "7680x4320", "60", 0, ""},
        LevelCase{"H264Square8192", "v.mp4", "8192x8192", "60", 2,
                  "morvane: --size: 8192x8192 is 262144 macroblocks a frame, more than the "
                  "139264 of H.264's highest level (6.2); the largest of its shape is "
                  "5968x5968\n"},
        LevelCase{"H264Wide8192", "v.mkv", "8192x4608", "30", 2,
                  "morvane: --size: 8192x4608 is 147456 macroblocks a frame, more than the "
                  "139264 of H.264's highest level (6.2); the largest of its shape is "
                  "7952x4474\n"},
        LevelCase{"H264At8KTooFast", "v.mov", "7680x4320", "240", 2,
                  "morvane: --fps: 7680x4320 at 240 frames a second is 31104000 macroblocks a "
                  "second, more than the 16711680 of H.264's highest level (6.2); at most 128 "
                  "frames a second at that size\n"},
        LevelCase{"Vp9Square8192", "v.webm", "8192x8192", "30", 2,
                  "morvane: --size: 8192x8192 is 67108864 luma samples a frame, more than the "
                  "35651584 of VP9's highest level (6.2); the largest of its shape is "
                  "5970x5970\n"}),
    [](const ::testing::TestParamInfo<LevelCase>& param) { return param.param.name; });

// The rule itself at its edges: a block more, a frame a second more.
TEST(CheckLevel, AcceptsTheLimitAndRefusesOneMore) {
    // 139264 = 512 x 272 macroblocks: 8192x4352 exactly at the limit.
    EXPECT_EQ(CheckLevel(kH264Level62, "H.264", {8192, 4352}, 120), "");
    EXPECT_NE(CheckLevel(kH264Level62, "H.264", {8192, 4354}, 30), "");
    // 16711680 / 139264 = 120 frames a second at the largest frame.
    EXPECT_NE(CheckLevel(kH264Level62, "H.264", {8192, 4352}, 121), "");
    EXPECT_EQ(CheckLevel(kH264Level62, "H.264", {8192, 4352}, FrameRate(120000, 1001)), "");
    EXPECT_EQ(CheckLevel(kVp9Level62, "VP9", {8192, 4352}, 120), "");
    // A rate of just over one a second with parts near 2^31: VP9's most a
    // second times the denominator does not fit in a signed 64-bit integer.
    EXPECT_EQ(CheckLevel(kVp9Level62, "VP9", {8192, 4096}, FrameRate(2147483647, 2147483646)), "");
}

}  // namespace
}  // namespace morvane::host
