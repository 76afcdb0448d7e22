// Choosing the container and codec of a video by its name, and what the
// help and the refusals say about the formats.
#include "host/output/video_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::host {
namespace {

struct ChoiceCase {
    std::string file;
    bool transparent;
    std::string codec;  // the chosen codec's name; empty when refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. It makes a failing case readable by file name.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.file << (c.transparent ? " transparent" : "");
}

class ChooseVideoCases : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseVideoCases, FollowsExtensionAndTransparency) {
    std::string refusal;
    const std::optional<VideoChoice> choice =
        ChooseVideo(GetParam().file, GetParam().transparent, &refusal);
    // A refusal is mapped to the empty string, so one comparison covers both outcomes without
    // reading an empty choice.
    EXPECT_EQ(choice ? std::string(choice->codec->name) : "", GetParam().codec);
    EXPECT_EQ(refusal.empty(), choice.has_value()) << refusal;
    if (choice) {
        // Holds in both directions: an opaque request must not get an alpha codec either, so
        // a.webm gives two different codecs.
        EXPECT_EQ(choice->codec->alpha, GetParam().transparent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ChooseVideoCases,
    ::testing::Values(ChoiceCase{"a.mp4", false, "H.264"}, ChoiceCase{"a.MKV", false, "H.264"},
                      ChoiceCase{"a.mov", false, "H.264"}, ChoiceCase{"a.webm", false, "VP9"},
                      ChoiceCase{"a.webm", true, "VP9 with alpha"},
                      ChoiceCase{"a.mov", true, "ProRes 4444"}, ChoiceCase{"a.mp4", true, ""},
                      ChoiceCase{"a.avi", false, ""}, ChoiceCase{"mp4", false, ""}));

// The refusal is the user's list of what can be written instead.
TEST(ChooseVideo, UnknownExtensionIsRefusedNamingEveryFormat) {
    // One name has an extension that is not in the table, the other has none; both must get the
    // full list.
    for (const char* file : {"clip.avi", "clip"}) {
        std::string refusal;
        ASSERT_FALSE(ChooseVideo(file, false, &refusal));
        for (const VideoFormat& format : VideoFormats()) {
            EXPECT_NE(refusal.find(format.extension), std::string::npos) << refusal;
            EXPECT_NE(refusal.find(format.codec->name), std::string::npos) << refusal;
        }
        // The refusal has to stay on one line.
        EXPECT_EQ(refusal.find('\n'), std::string::npos);
    }
}

TEST(ChooseVideo, TransparencyRefusedNamingTheContainersThatKeepAlpha) {
    std::string refusal;
    ASSERT_FALSE(ChooseVideo("clip.mkv", true, &refusal));
    for (const VideoFormat& format : VideoFormats()) {
        // A null transparentCodec marks a container that cannot keep alpha. The comparison works
        // both ways: containers with alpha must be named and the others must be absent. The
        // message therefore cannot quote clip.mkv itself, as that would contain the extension of a
        // container not on offer.
        const bool offered = format.transparentCodec != nullptr;
        EXPECT_EQ(refusal.find(format.extension) != std::string::npos, offered)
            << format.extension << " in: " << refusal;
    }
}

TEST(CheckPipeFormat, AlphaCodecsNeedAnAlphaPipe) {
    std::string refusal;
    const std::optional<VideoChoice> transparent = ChooseVideo("a.webm", true, &refusal);
    const std::optional<VideoChoice> opaque = ChooseVideo("a.webm", false, &refusal);
    // Both choices are dereferenced below, so the test has to end here if either was refused.
    ASSERT_TRUE(transparent && opaque);
    // An empty string means that the pipe fits the codec; other text is the refusal.
    EXPECT_EQ(CheckPipeFormat(kBgraPipe, *transparent->codec), "");
    EXPECT_EQ(CheckPipeFormat(kYuv420pPipe, *transparent->codec),
              "yuv420p carries no alpha; transparent video needs bgra");
    EXPECT_EQ(CheckPipeFormat(kYuv420pPipe, *opaque->codec), "");
    // The rule runs one way only: an opaque codec accepts a pipe with alpha, while an alpha codec
    // refuses one without.
    EXPECT_EQ(CheckPipeFormat(kBgraPipe, *opaque->codec), "");
}

TEST(CheckPipeFormat, EveryCodecsDefaultPipeFits) {
    for (const VideoFormat& format : VideoFormats()) {
        // The second pointer is null for containers without a transparent codec, hence the check
        // before use. A new codec row must name a default pipe that passes its own check.
        for (const VideoCodec* codec : {format.codec, format.transparentCodec}) {
            if (codec != nullptr) {
                EXPECT_EQ(CheckPipeFormat(*codec->pipe, *codec), "") << codec->name;
            }
        }
    }
}

// ffmpeg exits with status 0 from files it could not finish; no container
// is committed on its word alone.
TEST(VideoFormats, EveryContainerChecksItsFinishedFile) {
    for (const VideoFormat& format : VideoFormats()) {
        // Only the presence of the check is tested here; it is not called.
        EXPECT_NE(format.checkComplete, nullptr) << format.extension;
    }
}

TEST(FindPipeFormat, ByTheNameOfEachRow) {
    for (const PipeFormat* pipe : kPipeFormats) {
        // Compares addresses: the lookup must return the row itself, not an equal copy.
        EXPECT_EQ(FindPipeFormat(pipe->name), pipe);
    }
    EXPECT_EQ(FindPipeFormat(""), nullptr);
    EXPECT_EQ(FindPipeFormat("rgb24"), nullptr);
}

// The help is read from the rows: every extension with its codec, every
// default quality, every pipe format.
TEST(DescribeVideoFormats, NamesEveryContainerWithItsCodec) {
    // Extensions that share a codec are grouped before one codec name, and .mov appears in both
    // lists with different codecs. The texts are compared whole, so adding or reordering a row
    // means updating them here.
    EXPECT_EQ(DescribeVideoFormats(false), ".mp4, .m4v, .mkv, .mov (H.264) or .webm (VP9)");
    EXPECT_EQ(DescribeVideoFormats(true), ".mov (ProRes 4444) or .webm (VP9 with alpha)");
    EXPECT_EQ(DescribeDefaultQuality(),
              "default 18 for H.264, 31 for VP9 and VP9 with alpha; ProRes 4444 ignores it");
    EXPECT_EQ(DescribePipeFormats(),
              "bgra or yuv420p (default: yuv420p for opaque video, bgra for transparent video)");
}

}  // namespace
}  // namespace morvane::host
