// A rendered video, decoded as a player would decode it, shows the colours
// drawn: a large flat patch of the background comes back within a small
// tolerance in every container, at SD and HD sizes, at both chromas and
// through both pipes, and the stream says which matrix, primaries, transfer
// and range it was made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

namespace morvane::host {
namespace {

using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

const std::string kRecording = std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";

// The module's left colour, (0, 192, 255): the one that lost most under the
// old conversion.
constexpr int kRed = 0x00;
constexpr int kGreen = 0xC0;
constexpr int kBlue = 0xFF;
// Codecs are lossy and rounding differs between encoders: a channel may
// move this much and no more. A matrix mistake moves green by 13 or more.
constexpr int kTolerance = 3;
// The profile libx264's ultrafast preset gives 4:2:0 video.
constexpr const char* kUltrafast = "Constrained Baseline";

struct ColourCase {
    std::string name;
    std::string extension;
    std::vector<std::string> options;
    int width;
    int height;
    std::string pixelFormat;  // as ffprobe names it
    std::string matrix;       // ffprobe's color_space
    std::string profile;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << c.name;
}

// ffprobe's key=value lines for the video stream's entries.
std::map<std::string, std::string> ProbeEntries(const std::filesystem::path& file,
                                                const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"/usr/bin/ffprobe", "-v", "error", "-select_streams",
                                          "v:0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-of", "default=nw=1", "file:" + file.string()});
    const ProgramResult result = RunProgram(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::map<std::string, std::string> entries;
    for (const std::string& line : morvane::testing::Lines(result.out)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            entries[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return entries;
}

// The stream's tags. The range is the one a player decodes with: the
// stream's, or where the stream keeps none, the first decoded picture's.
// ProRes has no range flag (it is video range by definition) and MOV's
// colour box none either; ffprobe 5 reports the decoder's "tv" for the
// stream, ffprobe 7 "unknown", and both "tv" for the picture.
std::map<std::string, std::string> ProbeVideo(const std::filesystem::path& file) {
    std::map<std::string, std::string> stream = ProbeEntries(
        file, {"-show_entries",
               "stream=pix_fmt,profile,color_space,color_primaries,color_transfer,color_range"});
    if (stream["color_range"] == "unknown") {
        stream["color_range"] = ProbeEntries(
            file, {"-read_intervals", "%+#1", "-show_entries", "frame=color_range"})["color_range"];
    }
    return stream;
}

// The first frame as RGB, converted with the matrix a player takes: the
// stream's tag, or for an untagged stream BT.709 at HD sizes and BT.601
// below (ffmpeg's own guess for an untagged stream would be BT.601 at every
// size).
std::vector<std::uint8_t> DecodeFirstFrame(const std::filesystem::path& file,
                                           const std::map<std::string, std::string>& stream,
                                           int width, int height) {
    std::string matrix = stream.at("color_space");
    if (matrix == "unknown") {
        matrix = width >= 1280 || height > 576 ? "bt709" : "bt601";
    }
    const ProgramResult result =
        RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-frames:v",
                    "1", "-vf", "scale=in_color_matrix=" + matrix + ":in_range=tv", "-f",
                    "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return {result.out.begin(), result.out.end()};
}

// The median of one channel over a 64x64 patch near the top left corner,
// where the module draws at most a one-pixel column.
int PatchMedian(const std::vector<std::uint8_t>& rgb, int width, int channel) {
    std::vector<int> values;
    for (int y = 8; y < 72; ++y) {
        for (int x = 8; x < 72; ++x) {
            values.push_back(rgb[static_cast<std::size_t>(3 * (x + y * width) + channel)]);
        }
    }
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// Renders a short tone into `video` at 10 frames a second with these
// options.
ProgramResult RenderTone(const ScratchFolder& folder, const std::filesystem::path& video,
                         const std::vector<std::string>& options) {
    morvane::testing::WriteTone(folder.path() / "tone.wav", 0.2);
    std::vector<std::string> arguments = {MORVANE_PROGRAM,
                                          "render",
                                          (folder.path() / "tone.wav").string(),
                                          "-o",
                                          video.string(),
                                          "--module",
                                          kRecording,
                                          "--fps",
                                          "10"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunProgram(arguments);
}

class VideoColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(VideoColours, FlatPatchComesBackAsDrawnAndTheStreamIsTagged) {
    const ColourCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path video = folder.path() / ("clip" + c.extension);
    std::vector<std::string> options = {
        "--size",       std::to_string(c.width) + "x" + std::to_string(c.height),
        "--preset",     "ultrafast",
        "--background", "0xFF00C0FF"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ProgramResult result = RenderTone(folder, video, options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const std::map<std::string, std::string> stream = ProbeVideo(video);
    EXPECT_EQ(stream.at("pix_fmt"), c.pixelFormat);
    EXPECT_EQ(stream.at("profile"), c.profile);
    EXPECT_EQ(stream.at("color_space"), c.matrix);
    EXPECT_EQ(stream.at("color_primaries"), "bt709");
    EXPECT_EQ(stream.at("color_transfer"), "bt709");
    EXPECT_EQ(stream.at("color_range"), "tv");

    const std::vector<std::uint8_t> rgb = DecodeFirstFrame(video, stream, c.width, c.height);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(3 * c.width * c.height));
    EXPECT_NEAR(PatchMedian(rgb, c.width, 0), kRed, kTolerance);
    EXPECT_NEAR(PatchMedian(rgb, c.width, 1), kGreen, kTolerance);
    EXPECT_NEAR(PatchMedian(rgb, c.width, 2), kBlue, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Videos, VideoColours,
    ::testing::Values(ColourCase{"Mp4Hd", ".mp4", {}, 1280, 720, "yuv420p", "bt709", kUltrafast},
                      ColourCase{"Mp4Sd", ".mp4", {}, 640, 360, "yuv420p", "smpte170m", kUltrafast},
                      ColourCase{"MkvHdFullChroma",
                                 ".mkv",
                                 {"--chroma", "444"},
                                 1280,
                                 720,
                                 "yuv444p",
                                 "bt709",
                                 "High 4:4:4 Predictive"},
                      ColourCase{"Mp4HdThroughBgra",
                                 ".mp4",
                                 {"--pipe-format", "bgra"},
                                 1280,
                                 720,
                                 "yuv420p",
                                 "bt709",
                                 kUltrafast},
                      ColourCase{"WebmHd", ".webm", {}, 1280, 720, "yuv420p", "bt709", "Profile 0"},
                      ColourCase{"WebmSdFullChroma",
                                 ".webm",
                                 {"--chroma", "444"},
                                 640,
                                 360,
                                 "yuv444p",
                                 "smpte170m",
                                 "Profile 1"},
                      // ffprobe names VP9's alpha stream's main picture yuv420p.
                      ColourCase{"WebmSdTransparent",
                                 ".webm",
                                 {"--transparent"},
                                 640,
                                 360,
                                 "yuv420p",
                                 "smpte170m",
                                 "Profile 0"},
                      ColourCase{"WebmSdTransparentThroughBgra",
                                 ".webm",
                                 {"--transparent", "--pipe-format", "bgra"},
                                 640,
                                 360,
                                 "yuv420p",
                                 "smpte170m",
                                 "Profile 0"},
                      // ffmpeg's ProRes decoder reads 4444 as 12 bits, whatever was encoded.
                      ColourCase{"MovHdTransparent",
                                 ".mov",
                                 {"--transparent"},
                                 1280,
                                 720,
                                 "yuva444p12le",
                                 "bt709",
                                 "4444"}),
    [](const ::testing::TestParamInfo<ColourCase>& param) { return param.param.name; });

// The limited-range BT.601 Y'CbCr of an 8-bit colour, exactly.
struct Bt601 {
    double y;
    double cb;
    double cr;
};
Bt601 ExactBt601(int red, int green, int blue) {
    const double y = (0.299 * red + 0.587 * green + 0.114 * blue) / 255;
    return {16 + 219 * y, 128 + 224 * (blue / 255.0 - y) / 1.772,
            128 + 224 * (red / 255.0 - y) / 1.402};
}

// A median over the patch of PatchMedian of one plane of yuva420p frames,
// whose side is `scale` times smaller than the frame's.
int PlanePatchMedian(const std::vector<std::uint8_t>& plane, int width, int scale) {
    std::vector<int> values;
    for (int y = 8 / scale; y < 72 / scale; ++y) {
        for (int x = 8 / scale; x < 72 / scale; ++x) {
            values.push_back(plane[static_cast<std::size_t>(x + y * (width / scale))]);
        }
    }
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// Transparent WebM, decoded with its alpha by libvpx as a browser decodes
// it: a half-transparent background comes back in all four planes at the
// values of the exact model (the colour's Y'CbCr, alpha as drawn), whether
// the host made the planes, enlarged them from the drawing's, or ffmpeg
// made them from the words.
TEST(TransparentWebm, PlanesDecodeToTheExactModelThroughEitherPipe) {
    constexpr int kWidth = 640;
    constexpr int kHeight = 360;
    constexpr int kAlpha = 0x80;
    const Bt601 want = ExactBt601(kRed, kGreen, kBlue);
    const std::vector<std::vector<std::string>> ways = {
        {"--pipe-format", "yuva420p", "--size", "640x360"},
        {"--pipe-format", "yuva420p", "--size", "320x180", "--pixel-scale", "2"},
        {"--pipe-format", "bgra", "--size", "640x360"}};
    for (const std::vector<std::string>& way : ways) {
        const std::string name = way[1] + " " + way[3];
        ScratchFolder folder;
        const std::filesystem::path video = folder.path() / "clip.webm";
        std::vector<std::string> options = {"--transparent", "--background", "0x8000C0FF"};
        options.insert(options.end(), way.begin(), way.end());
        const ProgramResult result = RenderTone(folder, video, options);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const ProgramResult decoded = RunProgram(
            {"/usr/bin/ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i", "file:" + video.string(),
             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuva420p", "pipe:1"});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
        const std::size_t luma = kWidth * kHeight;
        ASSERT_EQ(decoded.out.size(), 2 * luma + 2 * luma / 4) << name;
        const auto plane = [&](std::size_t from, std::size_t bytes) {
            return std::vector<std::uint8_t>(decoded.out.begin() + static_cast<long>(from),
                                             decoded.out.begin() + static_cast<long>(from + bytes));
        };
        EXPECT_NEAR(PlanePatchMedian(plane(0, luma), kWidth, 1), want.y, kTolerance) << name;
        EXPECT_NEAR(PlanePatchMedian(plane(luma, luma / 4), kWidth, 2), want.cb, kTolerance)
            << name;
        EXPECT_NEAR(PlanePatchMedian(plane(luma + luma / 4, luma / 4), kWidth, 2), want.cr,
                    kTolerance)
            << name;
        EXPECT_NEAR(PlanePatchMedian(plane(luma + luma / 2, luma), kWidth, 1), kAlpha, kTolerance)
            << name;
    }
}

}  // namespace
}  // namespace morvane::host
