#include "host/frame/frame_canvas.h"

#include <algorithm>
#include <stdexcept>

namespace morvane::host {

FrameCanvas::FrameCanvas(std::int32_t width, std::int32_t height, std::uint32_t background,
                         AlphaMode alpha)
    : width_(width), height_(height), background_(background), alpha_(alpha) {
    if (width < 1 || height < 1 || width > kMaxCanvasSide || height > kMaxCanvasSide) {
        throw std::invalid_argument("frame size out of range");
    }
    pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Clear();
}

void FrameCanvas::Clear() {
    std::fill(pixels_.begin(), pixels_.end(), background_);
}

FrameBuffer FrameCanvas::target() {
    return FrameBuffer{pixels_.data(), width_, height_, width_};
}

void FrameCanvas::FinishFrame() {
    if (alpha_ == AlphaMode::ForceOpaque) {
        for (std::uint32_t& pixel : pixels_) {
            pixel |= 0xFF000000u;
        }
    }
}

}  // namespace morvane::host
