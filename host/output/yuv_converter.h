// Converting the canvas's words into the Y'CbCr planes of a yuv420p or
// yuv444p pipe, with the matrix the video is tagged with (video_colour.h):
// limited range, chroma at half resolution (4:2:0, each sample sited at the
// left of its pair of columns and between its two rows, as MPEG-2 and H.264
// expect) or at full resolution (4:4:4).
//
// libyuv splits the words into R, G and B planes; zimg applies the matrix and
// filters the chroma (bilinear). Alpha is dropped: these pipes feed only
// opaque video.
#ifndef MORVANE_HOST_OUTPUT_YUV_CONVERTER_H
#define MORVANE_HOST_OUTPUT_YUV_CONVERTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "host/frame/frame_canvas.h"
#include "host/output/video_colour.h"
#include "host/output/video_formats.h"

struct zimg_filter_graph;

namespace morvane::host {

class YuvConverter {
  public:
    // Throws std::runtime_error when zimg cannot build the conversion.
    YuvConverter(FrameSize size, YuvMatrix matrix, Chroma chroma);

    // The Y, Cb and Cr planes of one frame of the converter's size (0xAARRGGBB
    // words, rows packed), each plane's rows packed and the planes back to
    // back, as ffmpeg's rawvideo reads them. Valid until the next call.
    std::span<const std::uint8_t> Convert(std::span<const std::uint32_t> pixels);

  private:
    struct GraphDeleter {
        void operator()(zimg_filter_graph* graph) const;
    };
    // Bytes whose address is a multiple of the alignment zimg needs.
    class AlignedBytes {
      public:
        explicit AlignedBytes(std::size_t size);
        std::uint8_t* data() const { return data_; }

      private:
        std::unique_ptr<std::uint8_t[]> storage_;
        std::uint8_t* data_ = nullptr;
    };
    // One plane in a buffer that zimg reads or writes: its rows start at
    // multiples of that alignment too.
    struct Plane {
        std::size_t offset = 0;
        std::size_t stride = 0;
        std::size_t width = 0;
        std::size_t height = 0;
    };
    using Planes = std::array<Plane, 3>;

    static Planes LayOut(std::size_t width, std::size_t height, std::size_t chromaWidth,
                         std::size_t chromaHeight);
    static std::size_t BytesOf(const Planes& planes);
    // Moves the rows of yuv_ together: the pipe's planes have no padding.
    void Pack();

    FrameSize size_;
    Planes input_;   // R, G, B
    Planes output_;  // Y, Cb, Cr
    std::unique_ptr<zimg_filter_graph, GraphDeleter> graph_;
    AlignedBytes rgb_;
    AlignedBytes yuv_;
    AlignedBytes scratch_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_YUV_CONVERTER_H
