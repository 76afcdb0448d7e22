// Choosing the container and codec of a video by its name, and what the
// help and the refusals say about the formats.
#include "host/output/video_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace morvane::host {
namespace {

struct ChoiceCase {
    std::string file;
    bool transparent;
    std::string codec;  // the chosen codec's name; empty when refused
};

// GoogleTest finds this overload by argument type and uses it to describe the parameter of a
// failing case, so it must stay in the same namespace as the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.file << (c.transparent ? " transparent" : "");
}

class ChooseVideoCases : public ::testing::TestWithParam<ChoiceCase> {};

// A refusal is expected as an empty codec name, so a single comparison covers both outcomes. The
// message must be empty exactly when a choice is returned: a refusal without a reason fails, and
// so does a choice that leaves a message behind.
TEST_P(ChooseVideoCases, FollowsExtensionAndTransparency) {
    std::string refusal;
    const std::optional<VideoChoice> choice =
        ChooseVideo(GetParam().file, GetParam().transparent, &refusal);
    EXPECT_EQ(choice ? std::string(choice->codec->name) : "", GetParam().codec);
    EXPECT_EQ(refusal.empty(), choice.has_value()) << refusal;
    if (choice) {
        // The codec must match the request in both directions. For a.webm, the opaque request
        // gives VP9 and the transparent one VP9 with alpha, so an opaque video does not get an
        // alpha codec either.
        EXPECT_EQ(choice->codec->alpha, GetParam().transparent);
    }
}

// "a.MKV" shows that the case of the extension does not matter, and "mp4" that a bare name without
// a dot is no extension. "a.mp4" appears twice, since transparency alone turns an accepted name
// into a refused one.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ChooseVideoCases,
    ::testing::Values(ChoiceCase{"a.mp4", false, "H.264"}, ChoiceCase{"a.MKV", false, "H.264"},
                      ChoiceCase{"a.mov", false, "H.264"}, ChoiceCase{"a.webm", false, "VP9"},
                      ChoiceCase{"a.webm", true, "VP9 with alpha"},
                      ChoiceCase{"a.mov", true, "ProRes 4444"}, ChoiceCase{"a.mp4", true, ""},
                      ChoiceCase{"a.avi", false, ""}, ChoiceCase{"mp4", false, ""}));

// The refusal is the user's list of what can be written instead.
TEST(ChooseVideo, UnknownExtensionIsRefusedNamingEveryFormat) {
    for (const char* file : {"clip.avi", "clip"}) {
        std::string refusal;
        ASSERT_FALSE(ChooseVideo(file, false, &refusal));
        for (const VideoFormat& format : VideoFormats()) {
            EXPECT_NE(refusal.find(format.extension), std::string::npos) << refusal;
            EXPECT_NE(refusal.find(format.codec->name), std::string::npos) << refusal;
        }
        // The message has to stay on one line, however many formats it names.
        EXPECT_EQ(refusal.find('\n'), std::string::npos);
    }
}

TEST(ChooseVideo, TransparencyRefusedNamingTheContainersThatKeepAlpha) {
    std::string refusal;
    ASSERT_FALSE(ChooseVideo("clip.mkv", true, &refusal));
    for (const VideoFormat& format : VideoFormats()) {
        const bool offered = format.transparentCodec != nullptr;
        // Checks both directions: containers with a transparent codec must be named and the others
        // must not. As .mkv has none, the message cannot repeat the file name "clip.mkv" either,
        // or this comparison would fail.
        EXPECT_EQ(refusal.find(format.extension) != std::string::npos, offered)
            << format.extension << " in: " << refusal;
    }
}

// Whether frames of a pipe can feed a video, and why not.
struct PipeCase {
    std::string file;
    bool transparent;
    Chroma chroma;
    // Points at one of the shared pipe format constants and is not owned; PrintTo and the test
    // both dereference it, so a case must not leave it null.
    const PipeFormat* pipe;
    std::string refusal;  // empty: fits
};

void PrintTo(const PipeCase& c, std::ostream* out) {
    *out << c.file << (c.transparent ? " transparent " : " ") << ChromaName(c.chroma) << " "
         << c.pipe->name;
}

class CheckPipeFormatCases : public ::testing::TestWithParam<PipeCase> {};

TEST_P(CheckPipeFormatCases, RefusesAPipeMissingAlphaOrAtAnotherChroma) {
    const PipeCase& c = GetParam();
    std::string refusal;
    std::optional<VideoChoice> choice = ChooseVideo(c.file, c.transparent, &refusal);
    ASSERT_TRUE(choice) << refusal;
    // ChooseVideo sets the chroma the codec stores first, so the case's own value replaces it
    // here. For a.mp4 that turns Half into Full, which makes yuv420p a misfit.
    choice->chroma = c.chroma;
    EXPECT_EQ(CheckPipeFormat(*c.pipe, *choice), c.refusal);
}

// A pipe with alpha may feed opaque video, as a.mp4 with yuva420p shows, but not the reverse. bgra
// fits at both chromas. The formats a refusal offers must meet both demands: a.mov with alpha at
// 444 is offered bgra alone, as yuva420p has the wrong chroma and yuv444p has no alpha.
INSTANTIATE_TEST_SUITE_P(
    Pipes, CheckPipeFormatCases,
    ::testing::Values(PipeCase{"a.webm", true, Chroma::Half, &kBgraPipe, ""},
                      PipeCase{"a.webm", true, Chroma::Half, &kYuva420pPipe, ""},
                      PipeCase{
                          "a.webm", true, Chroma::Half, &kYuv420pPipe,
                          "yuv420p carries no alpha; transparent video needs bgra or yuva420p"},
                      PipeCase{"a.mov", true, Chroma::Full, &kYuv444pPipe,
                               "yuv444p carries no alpha; transparent video needs bgra"},
                      PipeCase{"a.mov", true, Chroma::Full, &kYuva420pPipe,
                               "yuva420p carries 420 colour; --chroma 444 needs bgra"},
                      PipeCase{"a.webm", false, Chroma::Half, &kYuv420pPipe, ""},
                      PipeCase{"a.mp4", false, Chroma::Half, &kYuva420pPipe, ""},
                      PipeCase{"a.webm", false, Chroma::Half, &kBgraPipe, ""},
                      PipeCase{"a.mp4", false, Chroma::Full, &kYuv444pPipe, ""},
                      PipeCase{"a.mp4", false, Chroma::Full, &kBgraPipe, ""},
                      PipeCase{"a.mp4", false, Chroma::Full, &kYuv420pPipe,
                               "yuv420p carries 420 colour; --chroma 444 needs bgra or yuv444p"},
                      PipeCase{"a.mkv", false, Chroma::Half, &kYuv444pPipe,
                               "yuv444p carries 444 colour; --chroma 420 needs bgra, yuv420p or "
                               "yuva420p"}));

TEST(DefaultPipeFormat, FitsEveryCodecAtEveryChromaItStores) {
    for (const VideoFormat& format : VideoFormats()) {
        for (const VideoCodec* codec : {format.codec, format.transparentCodec}) {
            // A container that cannot keep alpha has a null transparentCodec, as .mp4 does.
            if (codec == nullptr) {
                continue;
            }
            for (const Chroma chroma : kChromas) {
                // An empty pixel format means that the codec does not store this chroma, as with
                // VP9 with alpha at 444, so there is no default to check.
                if (PixelFormatOf(*codec, chroma).empty()) {
                    continue;
                }
                // Built by hand because ChooseVideo would yield only the codec's first chroma, and
                // the loop has to reach the others too.
                const VideoChoice choice{&format, codec, chroma};
                const PipeFormat& pipe = DefaultPipeFormat(choice);
                EXPECT_EQ(CheckPipeFormat(pipe, choice), "") << codec->name;
                // Alpha crosses only for video that keeps it; the host
                // converts every frame but those of 4:4:4 video with alpha,
                // whose codec stores more than 8 bits.
                EXPECT_EQ(pipe.alpha, codec->alpha) << codec->name;
                // A pipe without a chroma carries bgra words. H.264 at either chroma and VP9 with
                // alpha at 420 must get planes; ProRes 4444 has alpha and is at 444, so the right
                // side is false and bgra is expected.
                EXPECT_EQ(pipe.chroma.has_value(), !codec->alpha || chroma == Chroma::Half)
                    << codec->name;
            }
        }
    }
}

// What each codec stores at each chroma, and the refusal of one it lacks.
struct ChromaCase {
    std::string file;
    bool transparent;
    Chroma chroma;
    std::string pixelFormat;  // empty: refused
    std::string refusal;
};

void PrintTo(const ChromaCase& c, std::ostream* out) {
    *out << c.file << (c.transparent ? " transparent " : " ") << ChromaName(c.chroma);
}

class ChromaCases : public ::testing::TestWithParam<ChromaCase> {};

// Only the codec is taken from the choice; the chroma comes from the case. PixelFormatOf and
// CheckChroma must agree: where the pixel format is empty there is a refusal text, and where it is
// named the refusal is empty.
TEST_P(ChromaCases, PixelFormatOrRefusal) {
    const ChromaCase& c = GetParam();
    std::string refusal;
    const std::optional<VideoChoice> choice = ChooseVideo(c.file, c.transparent, &refusal);
    ASSERT_TRUE(choice) << refusal;
    EXPECT_EQ(PixelFormatOf(*choice->codec, c.chroma), c.pixelFormat);
    EXPECT_EQ(CheckChroma(*choice->codec, c.chroma), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ChromaCases,
    ::testing::Values(ChromaCase{"a.mp4", false, Chroma::Half, "yuv420p", ""},
                      ChromaCase{"a.mp4", false, Chroma::Full, "yuv444p", ""},
                      ChromaCase{"a.webm", false, Chroma::Full, "yuv444p", ""},
                      ChromaCase{"a.webm", true, Chroma::Half, "yuva420p", ""},
                      ChromaCase{"a.webm", true, Chroma::Full, "",
                                 "VP9 with alpha stores 420 only"},
                      ChromaCase{"a.mov", true, Chroma::Full, "yuva444p10le", ""},
                      ChromaCase{"a.mov", true, Chroma::Half, "", "ProRes 4444 stores 444 only"}));

// The default differs by codec: ProRes 4444 stores no 420, so a transparent .mov starts at Full
// while the other two start at Half.
TEST(ChooseVideo, TakesTheChromaTheCodecStoresFirst) {
    std::string refusal;
    EXPECT_EQ(ChooseVideo("a.mp4", false, &refusal)->chroma, Chroma::Half);
    EXPECT_EQ(ChooseVideo("a.webm", true, &refusal)->chroma, Chroma::Half);
    EXPECT_EQ(ChooseVideo("a.mov", true, &refusal)->chroma, Chroma::Full);
}

// Names and values must convert both ways for each entry of kChromas. An unknown name gives
// nullopt and not a default, so a caller can tell it from a real choice.
TEST(FindChroma, ByItsName) {
    for (const Chroma chroma : kChromas) {
        EXPECT_EQ(FindChroma(ChromaName(chroma)), chroma);
    }
    EXPECT_EQ(FindChroma("422"), std::nullopt);
    EXPECT_EQ(ChromaNames(), (std::vector<std::string>{"420", "444"}));
}

// ffmpeg exits with status 0 from files it could not finish; no container
// is committed on its word alone.
TEST(VideoFormats, EveryContainerChecksItsFinishedFile) {
    for (const VideoFormat& format : VideoFormats()) {
        EXPECT_NE(format.checkComplete, nullptr) << format.extension;
    }
}

// Compares addresses, so the lookup must return the listed row itself and not an equal copy. An
// empty or unknown name gives null.
TEST(FindPipeFormat, ByTheNameOfEachRow) {
    for (const PipeFormat* pipe : kPipeFormats) {
        EXPECT_EQ(FindPipeFormat(pipe->name), pipe);
    }
    EXPECT_EQ(FindPipeFormat(""), nullptr);
    EXPECT_EQ(FindPipeFormat("rgb24"), nullptr);
}

// The help is read from the rows: every extension with its codec, every
// default quality, every pipe format.
// Every named point is found by its name, the default among them, and
// the points run from the fastest preset to the slowest.
TEST(QualityPoints, NamedFoundAndOrderedFromFastToSlow) {
    // A preset's position in this list is its rank in speed, so a point whose preset is not listed
    // here fails the test.
    const std::vector<std::string> presets = {"ultrafast", "superfast", "veryfast",
                                              "faster",    "fast",      "medium",
                                              "slow",      "slower",    "veryslow"};
    // Starts below index 0 so that a first point at "ultrafast" still counts as greater. The
    // comparison is strict, so two points cannot share a preset: "fast" after "fast" would compare
    // 4 with 4 and fail.
    std::ptrdiff_t previous = -1;
    for (const QualityPoint& point : QualityPoints()) {
        // The address must match, so FindQuality and QualityPoints have to refer to the same
        // stored points.
        EXPECT_EQ(FindQuality(point.name), &point);
        const auto at = std::find(presets.begin(), presets.end(), point.preset);
        ASSERT_NE(at, presets.end()) << point.preset;
        EXPECT_GT(at - presets.begin(), previous) << point.name;
        previous = at - presets.begin();
    }
    EXPECT_EQ(FindQuality(DefaultQuality().name), &DefaultQuality());
    EXPECT_EQ(FindQuality("best"), nullptr);
    EXPECT_EQ(QualityNames().size(), QualityPoints().size());
}

TEST(DescribeVideoFormats, NamesEveryContainerWithItsCodec) {
    EXPECT_EQ(DescribeVideoFormats(false), ".mp4, .m4v, .mkv, .mov (H.264) or .webm (VP9)");
    EXPECT_EQ(DescribeVideoFormats(true), ".mov (ProRes 4444) or .webm (VP9 with alpha)");
    EXPECT_EQ(DescribeDefaultQuality(),
              "default the --quality's for H.264, VP9 and VP9 with alpha; ProRes 4444 ignores "
              "it");
    EXPECT_EQ(DescribePipeFormats(),
              "bgra, yuv420p, yuv444p or yuva420p (default: yuv420p or yuv444p for opaque video, "
              "as --chroma says; for transparent video yuva420p at 420, bgra at 444)");
    EXPECT_EQ(DescribeChromas(),
              "420 or 444 (default: 420, 444 at --quality archive; ProRes 4444: 444 only; VP9 "
              "with alpha: 420 only)");
}

}  // namespace
}  // namespace morvane::host
