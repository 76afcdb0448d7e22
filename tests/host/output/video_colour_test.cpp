// The colour matrix a video is converted with, and the ffmpeg options that
// tag its stream with that matrix, BT.709 primaries and transfer, and
// limited range. A decoded video's colours are checked end to end in
// video_colour_end_to_end_test.cpp.
#include "host/output/video_colour.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::host {
namespace {

struct SizeCase {
    FrameSize size;
    YuvMatrix matrix;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.size.width << "x" << c.size.height;
}

class MatrixForSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MatrixForSizes, Bt709FromHdSizesOn) {
    EXPECT_EQ(MatrixFor(GetParam().size), GetParam().matrix);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MatrixForSizes,
                         ::testing::Values(SizeCase{{640, 360}, YuvMatrix::Bt601},
                                           SizeCase{{720, 576}, YuvMatrix::Bt601},
                                           SizeCase{{1278, 576}, YuvMatrix::Bt601},
                                           SizeCase{{720, 578}, YuvMatrix::Bt709},
                                           SizeCase{{1280, 16}, YuvMatrix::Bt709},
                                           SizeCase{{1280, 720}, YuvMatrix::Bt709},
                                           SizeCase{{1920, 1080}, YuvMatrix::Bt709}));

// The value that follows an option in the vector, "" when it is missing.
std::string ValueOf(const std::vector<std::string>& arguments, const std::string& option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    return found == arguments.end() || found + 1 == arguments.end() ? "" : *(found + 1);
}

TEST(ColourArguments, TagTheStreamAndItsFramesWithTheMatrix) {
    const std::vector<std::string> hd =
        ColourArguments(YuvMatrix::Bt709, Chroma::Half, kYuv420pPipe);
    EXPECT_EQ(ValueOf(hd, "-colorspace"), "bt709");
    EXPECT_EQ(ValueOf(hd, "-color_primaries"), "bt709");
    EXPECT_EQ(ValueOf(hd, "-color_trc"), "bt709");
    EXPECT_EQ(ValueOf(hd, "-color_range"), "tv");
    EXPECT_EQ(ValueOf(hd, "-chroma_sample_location"), "left");
    // Planes the host converted are tagged, not converted again.
    EXPECT_EQ(ValueOf(hd, "-vf"),
              "setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709");

    const std::vector<std::string> sd =
        ColourArguments(YuvMatrix::Bt601, Chroma::Full, kYuv444pPipe);
    EXPECT_EQ(ValueOf(sd, "-colorspace"), "smpte170m");
    // The canvas's colours keep their primaries at every size.
    EXPECT_EQ(ValueOf(sd, "-color_primaries"), "bt709");
    // Full chroma has no siting.
    EXPECT_EQ(ValueOf(sd, "-chroma_sample_location"), "");
}

TEST(ColourArguments, FfmpegConvertsTheCanvasWordsWithTheSameMatrix) {
    EXPECT_EQ(ValueOf(ColourArguments(YuvMatrix::Bt709, Chroma::Half, kBgraPipe), "-vf"),
              "scale=out_color_matrix=bt709:out_range=tv,"
              "setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709");
    EXPECT_EQ(ValueOf(ColourArguments(YuvMatrix::Bt601, Chroma::Full, kBgraPipe), "-vf"),
              "scale=out_color_matrix=smpte170m:out_range=tv,"
              "setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=smpte170m");
}

TEST(MatrixName, AsUsersKnowThem) {
    EXPECT_EQ(MatrixName(YuvMatrix::Bt601), "BT.601");
    EXPECT_EQ(MatrixName(YuvMatrix::Bt709), "BT.709");
}

}  // namespace
}  // namespace morvane::host
