/*
 * Keeps one run's pixels in shared memory and brackets each drawing: Clear lays the background,
 * the module draws through the shared mapping, and FinishFrame settles the alpha bytes. The size
 * is fixed at construction.
 */
#include "host/frame/frame_canvas.h"

#include <algorithm>
#include <stdexcept>

namespace morvane::host {

namespace {

// The size checked before any memory is had for it.
std::int32_t CheckedSide(std::int32_t side) {
    if (side < 1 || side > kMaxCanvasSide) {
        throw std::invalid_argument("frame size out of range");
    }
    return side;
}

}  // namespace

// Members are initialised in the order the class declares them, so both sides pass their check
// before pixels_ asks for memory.
FrameCanvas::FrameCanvas(std::int32_t width, std::int32_t height, std::uint32_t background,
                         AlphaMode alpha)
    : width_(CheckedSide(width)),
      height_(CheckedSide(height)),
      background_(background),
      alpha_(alpha),
      pixels_(width, height) {
    Clear();
}

void FrameCanvas::Clear() {
    const std::span<std::uint32_t> pixels = pixels_.pixels();
    std::fill(pixels.begin(), pixels.end(), background_);
}

FrameBuffer FrameCanvas::target() {
    return FrameBuffer{pixels_.pixels().data(), width_, height_, width_};
}

void FrameCanvas::FinishFrame() {
    if (alpha_ == AlphaMode::ForceOpaque) {
        for (std::uint32_t& pixel : pixels_.pixels()) {
            // Only the top byte changes: 0x80505050 becomes 0xFF505050.
            pixel |= 0xFF000000u;
        }
    }
}

}  // namespace morvane::host
