/*
 * Checks which codec a file name and a transparency flag lead to, and which ffmpeg argument vector
 * describes the piped frames and the output. The codec choice runs one test body over a table of
 * cases. The argument tests build their vector through one helper with fixed settings and awkward
 * file names, then look in it by option or by whole element.
 */
#include "host/output/video_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::host {
namespace {

struct CodecCase {
    std::string file;
    bool transparent;
    // Empty when the combination must be refused, as for a transparent .mp4.
    std::optional<VideoCodec> codec;
};

class ChooseVideoCodecCases : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ChooseVideoCodecCases, FollowsExtensionAndTransparency) {
    std::string why;
    EXPECT_EQ(ChooseVideoCodec(GetParam().file, GetParam().transparent, &why), GetParam().codec);
    // The reason must be filled exactly when no codec comes back: a.avi needs one, a.webm must
    // leave it empty.
    EXPECT_EQ(why.empty(), GetParam().codec.has_value()) << why;
}

// a.MKV shows that letter case is ignored, and the bare name mp4 that an extension needs its dot.
INSTANTIATE_TEST_SUITE_P(Outputs, ChooseVideoCodecCases,
                         ::testing::Values(CodecCase{"a.mp4", false, VideoCodec::H264},
                                           CodecCase{"a.MKV", false, VideoCodec::H264},
                                           CodecCase{"a.mov", false, VideoCodec::H264},
                                           CodecCase{"a.webm", false, VideoCodec::Vp9},
                                           CodecCase{"a.webm", true, VideoCodec::Vp9Alpha},
                                           CodecCase{"a.mov", true, VideoCodec::ProRes4444},
                                           CodecCase{"a.mp4", true, std::nullopt},
                                           CodecCase{"a.avi", false, std::nullopt},
                                           CodecCase{"mp4", false, std::nullopt}));

// Both paths start with a dash and contain spaces, so a path passed on bare would look like an
// option.
std::vector<std::string> ArgumentsFor(VideoCodec codec, PipeFormat pipe) {
    VideoSettings settings;
    settings.width = 640;
    settings.height = 360;
    settings.framesPerSecond = 30;
    return EncoderArguments(settings, codec, pipe, "-song: one.wav", "-out 'x'.mp4");
}

// The value that follows an option in the vector.
std::string ValueOf(const std::vector<std::string>& arguments, const std::string& option) {
    // Finds the first occurrence only, so for -pix_fmt this gives the format of the piped input.
    // An option that is absent or last gives an empty string.
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    return found == arguments.end() || found + 1 == arguments.end() ? "" : *(found + 1);
}

TEST(EncoderArguments, PathsCarryTheFileProtocolSoNoNameIsAnOption) {
    const std::vector<std::string> arguments = ArgumentsFor(VideoCodec::H264, PipeFormat::Yuv420p);
    EXPECT_EQ(arguments.front(), "ffmpeg");
    EXPECT_EQ(arguments.back(), "file:-out 'x'.mp4");
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "file:-song: one.wav"),
              arguments.end());
    for (const std::string& argument : arguments) {
        EXPECT_TRUE(argument != "-out 'x'.mp4" && argument != "-song: one.wav") << argument;
    }
}

TEST(EncoderArguments, RawInputDescribesThePipedFrames) {
    const std::vector<std::string> yuv = ArgumentsFor(VideoCodec::H264, PipeFormat::Yuv420p);
    EXPECT_EQ(ValueOf(yuv, "-f"), "rawvideo");
    EXPECT_EQ(ValueOf(yuv, "-pix_fmt"), "yuv420p");
    EXPECT_EQ(ValueOf(yuv, "-video_size"), "640x360");
    EXPECT_EQ(ValueOf(yuv, "-framerate"), "30");
    EXPECT_EQ(ValueOf(yuv, "-i"), "pipe:0");
    EXPECT_EQ(ValueOf(ArgumentsFor(VideoCodec::H264, PipeFormat::Bgra), "-pix_fmt"), "bgra");
}

TEST(EncoderArguments, TransparentCodecsWriteAlpha) {
    const auto lastPixelFormat = [](const std::vector<std::string>& arguments) {
        // Searches from the back, because the output's -pix_fmt comes after the input's. The base
        // of a reverse iterator is the element after the match, here the option's value; without a
        // match it is the first element, ffmpeg, and the comparison fails.
        const auto found = std::find(arguments.rbegin(), arguments.rend(), "-pix_fmt");
        return *(found.base());
    };
    EXPECT_EQ(lastPixelFormat(ArgumentsFor(VideoCodec::Vp9Alpha, PipeFormat::Bgra)), "yuva420p");
    EXPECT_EQ(lastPixelFormat(ArgumentsFor(VideoCodec::ProRes4444, PipeFormat::Bgra)),
              "yuva444p10le");
    EXPECT_EQ(DefaultPipeFormat(VideoCodec::Vp9Alpha), PipeFormat::Bgra);
    EXPECT_EQ(DefaultPipeFormat(VideoCodec::ProRes4444), PipeFormat::Bgra);
}

}  // namespace
}  // namespace morvane::host
