#include "host/output/yuv_converter.h"

#include <libyuv/planar_functions.h>
#include <zimg.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace morvane::host {
namespace {

// zimg's alignment for addresses and strides: 32 bytes on x86, 64 where it
// uses AVX-512.
constexpr std::size_t kAlignment = 64;

std::size_t RoundUp(std::size_t bytes) {
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

[[noreturn]] void FailZimg(const std::string& what) {
    char message[200] = {};
    zimg_get_last_error(message, sizeof(message));
    throw std::runtime_error("zimg cannot " + what + ": " + message);
}

zimg_filter_graph* BuildGraph(FrameSize size, YuvMatrix matrix, Chroma chroma) {
    zimg_image_format rgb;
    zimg_image_format_default(&rgb, ZIMG_API_VERSION);
    rgb.width = static_cast<unsigned>(size.width);
    rgb.height = static_cast<unsigned>(size.height);
    rgb.pixel_type = ZIMG_PIXEL_BYTE;
    rgb.color_family = ZIMG_COLOR_RGB;
    rgb.matrix_coefficients = ZIMG_MATRIX_RGB;
    rgb.pixel_range = ZIMG_RANGE_FULL;
    // The same primaries and transfer on both sides: zimg applies the matrix
    // alone, on the gamma-encoded values, as every player undoes it.
    rgb.transfer_characteristics = ZIMG_TRANSFER_BT709;
    rgb.color_primaries = ZIMG_PRIMARIES_BT709;

    zimg_image_format yuv = rgb;
    yuv.color_family = ZIMG_COLOR_YUV;
    yuv.matrix_coefficients = matrix == YuvMatrix::Bt709 ? ZIMG_MATRIX_BT709 : ZIMG_MATRIX_ST170_M;
    yuv.pixel_range = ZIMG_RANGE_LIMITED;
    yuv.subsample_w = yuv.subsample_h = chroma == Chroma::Half ? 1 : 0;
    yuv.chroma_location = ZIMG_CHROMA_LEFT;

    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter_uv = ZIMG_RESIZE_BILINEAR;
    params.dither_type = ZIMG_DITHER_NONE;  // round: the same frame gives the same bytes
    zimg_filter_graph* graph = zimg_filter_graph_build(&rgb, &yuv, &params);
    if (graph == nullptr) {
        FailZimg("build the colour conversion");
    }
    return graph;
}

std::size_t ScratchBytes(const zimg_filter_graph* graph) {
    std::size_t bytes = 0;
    if (zimg_filter_graph_get_tmp_size(graph, &bytes) != ZIMG_ERROR_SUCCESS) {
        FailZimg("size its scratch buffer");
    }
    return bytes;
}

std::size_t ChromaSide(std::int32_t side, Chroma chroma) {
    const auto whole = static_cast<std::size_t>(side);
    return chroma == Chroma::Half ? (whole + 1) / 2 : whole;
}

}  // namespace

void YuvConverter::GraphDeleter::operator()(zimg_filter_graph* graph) const {
    zimg_filter_graph_free(graph);
}

YuvConverter::AlignedBytes::AlignedBytes(std::size_t size)
    : storage_(std::make_unique<std::uint8_t[]>(size + kAlignment)) {
    void* start = storage_.get();
    std::size_t space = size + kAlignment;
    data_ = static_cast<std::uint8_t*>(std::align(kAlignment, size, start, space));
}

YuvConverter::Planes YuvConverter::LayOut(std::size_t width, std::size_t height,
                                          std::size_t chromaWidth, std::size_t chromaHeight) {
    Planes planes;
    std::size_t offset = 0;
    for (std::size_t p = 0; p < planes.size(); ++p) {
        const bool luma = p == 0;
        planes[p].width = luma ? width : chromaWidth;
        planes[p].height = luma ? height : chromaHeight;
        planes[p].stride = RoundUp(planes[p].width);
        planes[p].offset = offset;
        offset += planes[p].stride * planes[p].height;
    }
    return planes;
}

std::size_t YuvConverter::BytesOf(const Planes& planes) {
    return planes.back().offset + planes.back().stride * planes.back().height;
}

YuvConverter::YuvConverter(FrameSize size, YuvMatrix matrix, Chroma chroma)
    : size_(size),
      input_(LayOut(static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height),
                    static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height))),
      output_(LayOut(static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height),
                     ChromaSide(size.width, chroma), ChromaSide(size.height, chroma))),
      graph_(BuildGraph(size, matrix, chroma)),
      rgb_(BytesOf(input_)),
      yuv_(BytesOf(output_)),
      scratch_(ScratchBytes(graph_.get())) {}

std::span<const std::uint8_t> YuvConverter::Convert(std::span<const std::uint32_t> pixels) {
    if (pixels.size() !=
        static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height)) {
        throw std::invalid_argument("frame size differs from the converter's");
    }
    const auto plane = [](const AlignedBytes& bytes, const Plane& p) {
        return bytes.data() + p.offset;
    };
    const auto stride = [](const Plane& p) { return static_cast<int>(p.stride); };
    libyuv::SplitARGBPlane(reinterpret_cast<const std::uint8_t*>(pixels.data()), size_.width * 4,
                           plane(rgb_, input_[0]), stride(input_[0]), plane(rgb_, input_[1]),
                           stride(input_[1]), plane(rgb_, input_[2]), stride(input_[2]), nullptr, 0,
                           size_.width, size_.height);

    zimg_image_buffer_const source{};
    source.version = ZIMG_API_VERSION;
    zimg_image_buffer target{};
    target.version = ZIMG_API_VERSION;
    for (std::size_t p = 0; p < 3; ++p) {
        source.plane[p] = {plane(rgb_, input_[p]), static_cast<std::ptrdiff_t>(input_[p].stride),
                           ZIMG_BUFFER_MAX};
        target.plane[p] = {plane(yuv_, output_[p]), static_cast<std::ptrdiff_t>(output_[p].stride),
                           ZIMG_BUFFER_MAX};
    }
    if (zimg_filter_graph_process(graph_.get(), &source, &target, scratch_.data(), nullptr, nullptr,
                                  nullptr, nullptr) != ZIMG_ERROR_SUCCESS) {
        FailZimg("convert a frame");
    }
    Pack();
    std::size_t packed = 0;
    for (const Plane& p : output_) {
        packed += p.width * p.height;
    }
    return {yuv_.data(), packed};
}

void YuvConverter::Pack() {
    // Every row moves to an address at or below its own, and past the rows
    // already moved, so one pass in order never overwrites a row not yet
    // moved. At widths that are multiples of the alignment (1280, 1920) no
    // row moves.
    std::uint8_t* packed = yuv_.data();
    for (const Plane& p : output_) {
        for (std::size_t row = 0; row < p.height; ++row) {
            const std::uint8_t* from = yuv_.data() + p.offset + row * p.stride;
            if (packed != from) {
                std::memmove(packed, from, p.width);
            }
            packed += p.width;
        }
    }
}

}  // namespace morvane::host
