// The host's pixel buffer: one per run, reused for every frame.
//
// Pixels are 32-bit words read as 0xAARRGGBB (on this little-endian host the
// bytes in memory are B, G, R, A, the order libyuv calls ARGB and ffmpeg
// calls bgra). Rows are packed: Pitch equals Width.
//
// The pixels lie in memory shared with the module's process
// (host/isolation/shared_pixels.h), between canary margins, so that the
// module draws into the canvas from its own process.
//
// Before each frame the canvas is cleared to the background colour and the
// module draws over it. The module's colours carry alpha bits (its default
// ball colour is 0x80505050) that mean nothing on an opaque video, so in the
// default opaque mode FinishFrame() sets every alpha byte to 0xFF; in the
// transparent mode the alpha bytes are kept as the module and the
// background left them. An opaque run whose outputs read no alpha (the
// host's Y'CbCr planes, an RGB PNG) leaves them as drawn too, and saves
// that pass over every frame.
#ifndef MORVANE_HOST_FRAME_FRAME_CANVAS_H
#define MORVANE_HOST_FRAME_FRAME_CANVAS_H

#include <cstdint>
#include <span>

#include "abi/module_abi.h"
#include "host/isolation/shared_pixels.h"

namespace morvane::host {

// The colour a frame is cleared to unless a run names another: opaque black.
inline constexpr std::uint32_t kDefaultBackground = 0xFF000000u;

// Largest side accepted: bounds the allocation to 8192 * 8192 * 4 bytes.
inline constexpr std::int32_t kMaxCanvasSide = 8192;

// A frame's size in pixels; the default is that of a run that names none.
struct FrameSize {
    std::int32_t width = 1280;
    std::int32_t height = 720;
};

enum class AlphaMode {
    ForceOpaque,  // alpha ignored: written as 0xFF
    Keep,         // transparent output: alpha as drawn
    Unread,       // opaque output that drops alpha: left as drawn
};

class FrameCanvas {
  public:
    // width and height in 1..kMaxCanvasSide (std::invalid_argument otherwise).
    FrameCanvas(std::int32_t width, std::int32_t height, std::uint32_t background, AlphaMode alpha);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    AlphaMode alpha() const { return alpha_; }

    // Sets every pixel to the background colour.
    void Clear();

    // The buffer as the module's Render takes it.
    FrameBuffer target();
    // The pixels as the module's process maps them.
    const SharedPixels& shared() const { return pixels_; }

    // Applies the alpha mode after the module has drawn.
    void FinishFrame();

    // Row-major pixels, width * height words.
    std::span<const std::uint32_t> pixels() const { return pixels_.pixels(); }

  private:
    std::int32_t width_;
    std::int32_t height_;
    std::uint32_t background_;
    AlphaMode alpha_;
    SharedPixels pixels_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_FRAME_FRAME_CANVAS_H
