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
// The arithmetic is fixed-point integer, so that the loops run on whole
// vectors of pixels (AVX2 or AVX-512 where the processor has them, chosen
// when the program starts; yuv_rows.h), every form giving the same bytes. A
// sample is a weighted sum of R, G and B, the weights being the matrix's
// coefficients scaled to the limited range and to 2^16, rounded: every
// sample is within 1/64 of a level of the exact value before its own
// rounding, so within 1 of the correctly rounded value, and most are that
// value. Y's weights add up to 219/255 of 2^16 and Cb's and Cr's to 0, so
// black, white and the greys are exact (Cb and Cr 128). The chroma filter's
// weights are applied before the matrix, which is linear: the same value,
// one matrix product per sample.
#ifndef MORVANE_HOST_OUTPUT_YUV_CONVERTER_H
#define MORVANE_HOST_OUTPUT_YUV_CONVERTER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/frame/frame_canvas.h"
#include "host/output/video_colour.h"
#include "host/output/video_formats.h"
#include "host/output/yuv_rows.h"

namespace morvane::host {

// Whether the planes end with an alpha plane.
enum class AlphaPlane { Dropped, Kept };

class YuvConverter {
  public:
    // rows: the form of the row stages (yuv_rows.h), by default the widest
    // the processor runs.
    YuvConverter(FrameSize size, YuvMatrix matrix, Chroma chroma,
                 AlphaPlane alpha = AlphaPlane::Dropped,
                 const RowKernels& rows = FastestRowKernels());

    // Bytes of one frame's planes.
    std::size_t planeBytes() const { return planeBytes_; }

    // The Y, Cb and Cr planes of one frame of the converter's size (0xAARRGGBB
    // words, rows packed), then the alpha plane if kept, into planes
    // (planeBytes() long), each plane's rows packed and the planes back to
    // back, as ffmpeg's rawvideo reads them. Allocates nothing.
    void Convert(std::span<const std::uint32_t> pixels, std::span<std::uint8_t> planes);

    // The same into the converter's own buffer, valid until the next call.
    std::span<const std::uint8_t> Convert(std::span<const std::uint32_t> pixels);

  private:
    // The planes' first bytes; alpha null when it is dropped.
    struct Planes {
        std::uint8_t* y;
        std::uint8_t* cb;
        std::uint8_t* cr;
        std::uint8_t* alpha;
    };
    void ConvertHalf(const std::uint32_t* pixels, const Planes& out);
    void ConvertFull(const std::uint32_t* pixels, const Planes& out);
    // Luma row `row` (and its alpha, if kept), its pairs of differences
    // left in differences().
    void LumaRow(const std::uint32_t* pixels, std::size_t row, const Planes& out);
    // The difference row's pair of column 0, with the edge pairs set
    // beside it once the row is filled.
    std::int16_t* differences() { return differences_.data() + 2; }
    void RepeatEdgeDifferences();

    FrameSize size_;
    Chroma chroma_;
    const RowKernels& rows_;
    AlphaPlane alpha_;
    MatrixWeights pixel_;     // of one pixel's R, G and B
    MatrixWeights filtered_;  // of the sums of half chroma's filter
    std::size_t planeBytes_;
    std::vector<std::uint8_t> planes_;  // Convert's own; sized on first use
    // One row's pairs of differences, with an edge pair on each side.
    std::vector<std::int16_t> differences_;
    // Half chroma: the column sums of the last four rows, row r in r % 4.
    std::vector<std::int16_t> columnSums_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_YUV_CONVERTER_H
