// The player's window: an SDL window, a renderer and one streaming texture
// (ARGB8888: the module's 0xAARRGGBB words as they are; RGB888, the same
// words with the top byte unused, when the window's pixels are RGB888) that
// each frame is drawn into and shown from, pixel for pixel. Where the
// renderer would draw on the CPU (SDL's software renderer, or OpenGL that
// Mesa runs on the CPU: llvmpipe, softpipe) there is no renderer: frames go
// straight into the window's surface (surface_frames.h), one copy cheaper.
//
// The window is resizable; the frame size follows the renderer's output
// size (the drawable area in pixels, which differs from the window size on
// high-density displays), so the module always draws at the resolution
// shown. With vsync, presenting waits for the display's refresh.
//
// Needs SDL's video subsystem. Throws DisplayError when no window can be
// opened.
#ifndef MORVANE_HOST_PLAYER_PLAYER_WINDOW_H
#define MORVANE_HOST_PLAYER_PLAYER_WINDOW_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "host/frame/frame_canvas.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace morvane::host {

class SurfaceFrames;

class DisplayError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

class PlayerWindow {
  public:
    PlayerWindow(const std::string& title, PixelSize size, bool vsync);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    void SetTitle(const std::string& title);
    void ToggleFullscreen();
    // False while minimised or hidden: nothing to draw then.
    bool Shown() const;
    // The size the next frame should have, in pixels.
    PixelSize OutputSize() const;

    // Locks the streaming texture (made size big) and hands it out as a
    // frame buffer, every pixel set to background; EndFrame unlocks it and
    // draws it over the whole output. The player shows its background so
    // before the first frame; a module in the player's own process could
    // draw straight into it (the benchmark's floor).
    FrameBuffer BeginFrame(PixelSize size, std::uint32_t background);
    void EndFrame();
    // Draws the frame of the last EndFrame again over the whole output
    // (stretched if the output's size changed since), without anything
    // being drawn into it: how a paused player keeps its picture on screen
    // through exposes and resizes.
    void Redraw();

    // The player's way: uploads a canvas, which the module drew into from
    // its own process, into the texture and draws it (or copies it into
    // the window's surface); a canvas of another size than the output is
    // stretched. The alpha bytes need no pass of their own: nothing is
    // blended. The canvas must stay as it is until the next Draw or
    // BeginFrame, for Redraw.
    void Draw(const FrameCanvas& canvas);
    // What Draw left in the renderer's target, read back as 0xAARRGGBB rows
    // (for tests; call before Present).
    PixelSize ReadBack(std::vector<std::uint32_t>& pixels);
    void Present();

    const std::string& rendererName() const { return rendererName_; }
    // SDL's id of the window, for events addressed to it.
    std::uint32_t windowId() const;

  private:
    void EnsureTexture(PixelSize size);
    // Whether the renderer draws on the CPU, where the window's surface
    // does as well with one copy less.
    bool RendersOnTheCpu() const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    PixelSize textureSize_;
    bool locked_ = false;
    std::uint32_t textureFormat_ = 0;  // an SDL_PixelFormatEnum
    PixelSize windowed_;               // the window's size before fullscreen
    std::string rendererName_;
    std::unique_ptr<SurfaceFrames> surface_;  // no renderer: frames in the window's surface
    FrameBuffer begun_{};                     // BeginFrame's, in surface_
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_PLAYER_WINDOW_H
