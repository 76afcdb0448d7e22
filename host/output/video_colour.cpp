#include "host/output/video_colour.h"

#include <cstdint>

namespace morvane::host {
namespace {

constexpr std::int32_t kHdMinWidth = 1280;
constexpr std::int32_t kSdMaxHeight = 576;

// ffmpeg's names of the tags every video carries.
constexpr std::string_view kPrimaries = "bt709";
constexpr std::string_view kTransfer = "bt709";
constexpr std::string_view kRange = "tv";
constexpr std::string_view kHalfChromaSiting = "left";

// ffmpeg's name of the matrix, as -colorspace and the scale filter take it.
std::string_view FfmpegName(YuvMatrix matrix) {
    return matrix == YuvMatrix::Bt709 ? "bt709" : "smpte170m";
}

}  // namespace

YuvMatrix MatrixFor(FrameSize size) {
    return size.width >= kHdMinWidth || size.height > kSdMaxHeight ? YuvMatrix::Bt709
                                                                   : YuvMatrix::Bt601;
}

std::string_view MatrixName(YuvMatrix matrix) {
    return matrix == YuvMatrix::Bt709 ? "BT.709" : "BT.601";
}

std::vector<std::string> ColourArguments(YuvMatrix matrix, Chroma chroma, const PipeFormat& pipe) {
    const std::string name(FfmpegName(matrix));
    // Some encoders (ProRes) take the tags from each frame, the others from
    // the options: the filter tags the frames, the options the stream.
    std::string filter = "setparams=range=" + std::string(kRange) +
                         ":color_primaries=" + std::string(kPrimaries) +
                         ":color_trc=" + std::string(kTransfer) + ":colorspace=" + name;
    if (!pipe.chroma) {
        filter =
            "scale=out_color_matrix=" + name + ":out_range=" + std::string(kRange) + "," + filter;
    }
    std::vector<std::string> arguments = {"-vf",
                                          filter,
                                          "-colorspace",
                                          name,
                                          "-color_primaries",
                                          std::string(kPrimaries),
                                          "-color_trc",
                                          std::string(kTransfer),
                                          "-color_range",
                                          std::string(kRange)};
    if (chroma == Chroma::Half) {
        arguments.insert(arguments.end(),
                         {"-chroma_sample_location", std::string(kHalfChromaSiting)});
    }
    return arguments;
}

}  // namespace morvane::host
