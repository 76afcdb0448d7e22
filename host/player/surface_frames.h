// Frames shown straight in an SDL window's surface, without a renderer:
// how the player draws where every pixel would be drawn by the CPU anyway
// (SDL's software renderer, or OpenGL that Mesa runs on the CPU), with one
// copy of the canvas a frame instead of a renderer's two (into its texture,
// then from the texture into the window), and none of software OpenGL's
// own work (about 9 ms of CPU a 1080p frame).
//
// The frame shown is read from where it was drawn, the player's canvas,
// which stays as it is until the next frame: so a redraw (an expose, a
// resize while paused) copies it again, stretched to the window if the
// window's size changed, with nothing kept of its own.
//
// Needs the video subsystem; one per window, which must have no renderer.
#ifndef MORVANE_HOST_PLAYER_SURFACE_FRAMES_H
#define MORVANE_HOST_PLAYER_SURFACE_FRAMES_H

#include <cstdint>
#include <vector>

#include "abi/module_abi.h"

struct SDL_Window;

namespace morvane::host {

// Pixels to show: 0xAARRGGBB words (alpha unread), rows pitch words apart.
struct ShownPixels {
    const std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
};

class SurfaceFrames {
  public:
    explicit SurfaceFrames(SDL_Window* window) : window_(window) {}

    // The window's size in pixels.
    void OutputSize(std::int32_t& width, std::int32_t& height) const;

    // Shows the pixels over the whole window; they must stay as they are
    // until the next Show, for Redraw. Throws DisplayError.
    void Show(const ShownPixels& frame);
    // Shows the frame of the last Show again.
    void Redraw();

    // A buffer of the given size, every pixel background, to draw into and
    // Show (the player's background before its first frame).
    FrameBuffer OwnFrame(std::int32_t width, std::int32_t height, std::uint32_t background);

    // The window's pixels as 0xAARRGGBB rows, alpha 0xFF.
    void ReadBack(std::vector<std::uint32_t>& pixels, std::int32_t& width,
                  std::int32_t& height) const;
    void Present();

  private:
    SDL_Window* window_;
    ShownPixels shown_;
    std::vector<std::uint32_t> own_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_SURFACE_FRAMES_H
