// What a codec's highest level lets a stream hold: a decoder that follows
// the standard need not play a stream beyond it, so a video that would be
// one is refused before anything is rendered, with the largest size (or
// frame rate) that does fit.
#ifndef MORVANE_HOST_OUTPUT_CODEC_LEVELS_H
#define MORVANE_HOST_OUTPUT_CODEC_LEVELS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame_rate.h"
#include "host/frame/frame_canvas.h"

namespace morvane::host {

// The limits of a codec's highest level, counted in blocks of unit x unit
// pixels (rounded up at the edges): H.264 counts macroblocks of 16x16,
// VP9 luma samples.
struct CodecLevel {
    std::string_view name{};  // "6.2"
    int unit = 1;
    std::int64_t maxBlocksPerFrame = 0;
    std::int64_t maxBlocksPerSecond = 0;
    std::string_view blocks{};  // what a block is called: "macroblocks"
};

// H.264 level 6.2 (ITU-T H.264 table A-1): 139,264 macroblocks a frame,
// 16,711,680 a second.
inline constexpr CodecLevel kH264Level62{"6.2", 16, 139264, 16711680, "macroblocks"};
// VP9 level 6.2: 35,651,584 luma samples a picture, 4,706,009,088 a second.
inline constexpr CodecLevel kVp9Level62{"6.2", 1, 35651584, 4706009088, "luma samples"};

// Empty when a stream of this size and rate fits the level, else why not
// and what would: "8192x8192 is 262144 macroblocks a frame, more than the
// 139264 of H.264's highest level (6.2); the largest of its shape is
// 5968x5968", or "... at 240 frames a second is ...; at most 128 frames a
// second at that size". codecName names the codec in the message.
std::string CheckLevel(const CodecLevel& level, std::string_view codecName, FrameSize size,
                       FrameRate rate);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_CODEC_LEVELS_H
