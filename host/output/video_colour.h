// What a video says about its colours, and the Y'CbCr matrix its pixels are
// converted with: the two always agree, so a player shows the colours the
// PNG of the same frame has.
//
// The canvas's words are sRGB, whose primaries are BT.709's, so every video
// is tagged with BT.709 primaries and the BT.709 transfer curve (the usual
// tag for sRGB material in video), limited range (16 to 235 for Y), and
// 4:2:0 chroma sited left as MPEG-2, H.264 and VP9 expect. The matrix
// follows the frame size the way players guess it for untagged video: BT.709
// for HD frames, BT.601 for smaller ones; so even a player that ignores the
// tags decodes the colours right.
#ifndef MORVANE_HOST_OUTPUT_VIDEO_COLOUR_H
#define MORVANE_HOST_OUTPUT_VIDEO_COLOUR_H

#include <string>
#include <string_view>
#include <vector>

#include "host/frame/frame_canvas.h"
#include "host/output/video_formats.h"

namespace morvane::host {

enum class YuvMatrix { Bt601, Bt709 };

// BT.709 when the frame is at least 1280 wide or more than 576 high (taller
// than PAL), else BT.601.
YuvMatrix MatrixFor(FrameSize size);

// "BT.601" or "BT.709".
std::string_view MatrixName(YuvMatrix matrix);

// The ffmpeg output options that tag the stream and its frames. With a pipe
// that carries the canvas's words, ffmpeg also converts them with the
// matrix (its own default would be BT.601 at every size); planes converted
// by the host are only tagged.
std::vector<std::string> ColourArguments(YuvMatrix matrix, Chroma chroma, const PipeFormat& pipe);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_VIDEO_COLOUR_H
