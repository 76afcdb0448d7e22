// Converting the canvas's words into the Y'CbCr planes of a yuv420p,
// yuv444p or yuva420p pipe, with the matrix the video is tagged with
// (video_colour.h): limited range, chroma at half resolution (4:2:0) or at
// full resolution (4:4:4), and for transparent video a fourth plane of the
// words' alpha bytes at full resolution, as they are (alpha has no limited
// range), where opaque pipes drop alpha.
//
// Half chroma is sited as MPEG-2 and H.264 expect, at the left column of
// each pair and between its two rows, and filtered bilinearly around that
// site: columns 2k-1, 2k, 2k+1 weighted 1/4, 1/2, 1/4, rows 2j-1 to 2j+2
// weighted 1/8, 3/8, 3/8, 1/8, the frame's edge pixels repeated beyond it.
//
// The arithmetic is fixed-point integer, so that the compiler runs the
// loops on whole vectors of pixels (AVX2 where the processor has it, chosen
// when the program starts). A sample is a weighted sum of R, G and B, the
// weights being the matrix's coefficients scaled to the limited range and
// to 2^16, rounded: every sample is within 1/64 of a level of the exact
// value before its own rounding, so within 1 of the correctly rounded value,
// and most are that value. Y's weights add up to 219/255 of 2^16 and Cb's
// and Cr's to 0, so black, white and the greys are exact (Cb and Cr 128).
// The chroma filter's weights are applied to R, G and B before the matrix,
// which is linear: the same value, one matrix product per sample.
#ifndef MORVANE_HOST_OUTPUT_YUV_CONVERTER_H
#define MORVANE_HOST_OUTPUT_YUV_CONVERTER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/frame/frame_canvas.h"
#include "host/output/video_colour.h"
#include "host/output/video_formats.h"

namespace morvane::host {

// One sample's weights of a pixel's R, G and B, and what is added to the
// weighted sum before it is shifted down: the level of zero (16 for Y, 128
// for Cb and Cr) and one half, so that the shift rounds.
struct SampleWeights {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    std::int32_t offset = 0;
};

struct MatrixWeights {
    SampleWeights y;
    SampleWeights cb;
    SampleWeights cr;
};

// Whether the planes end with an alpha plane.
enum class AlphaPlane { Dropped, Kept };

class YuvConverter {
  public:
    YuvConverter(FrameSize size, YuvMatrix matrix, Chroma chroma,
                 AlphaPlane alpha = AlphaPlane::Dropped);

    // The Y, Cb and Cr planes of one frame of the converter's size (0xAARRGGBB
    // words, rows packed), then the alpha plane if kept, each plane's rows
    // packed and the planes back to back, as ffmpeg's rawvideo reads them.
    // Valid until the next call. Allocates nothing.
    std::span<const std::uint8_t> Convert(std::span<const std::uint32_t> pixels);

  private:
    FrameSize size_;
    Chroma chroma_;
    AlphaPlane alpha_;
    MatrixWeights pixel_;     // of one pixel's R, G and B
    MatrixWeights filtered_;  // of the sums of half chroma's filter
    std::vector<std::uint8_t> planes_;
    // Half chroma: the sums of one chroma row's four rows, column by column.
    std::vector<std::uint32_t> columnSums_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_YUV_CONVERTER_H
