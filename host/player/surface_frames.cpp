/*
 * Copies 32-bit frames into an SDL window's surface and puts that surface on screen. Show
 * remembers where the caller's pixels are and hands over to Redraw, which copies rows directly
 * when size and layout match and otherwise lets SDL scale and convert. Both only change the
 * surface; Present makes the result visible. Since only a pointer is kept, the pixels must outlive
 * every Redraw that follows.
 */
#include "host/player/surface_frames.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "host/player/player_window.h"
#include "host/player/sdl_session.h"

namespace morvane::host {
namespace {

// Whether the surface's pixels are the canvas's words as they are, the top
// byte unread (X's depth 24: RGB888).
bool SameWords(const SDL_Surface& surface) {
    const SDL_PixelFormat& format = *surface.format;
    // The alpha mask is not compared, so a window format with an alpha channel passes as well.
    return format.BytesPerPixel == 4 && format.Rmask == 0x00FF0000u &&
           format.Gmask == 0x0000FF00u && format.Bmask == 0x000000FFu;
}

// SDL owns this surface and replaces it after a resize, so it is fetched anew for each use and is
// neither stored nor freed here.
SDL_Surface* WindowSurface(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        throw DisplayError(SdlErrorText("cannot draw into the window"));
    }
    return surface;
}

// Locks a surface that needs it for the scope.
class SurfaceLock {
  public:
    explicit SurfaceLock(SDL_Surface* surface) : surface_(surface) {
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) {
            // A throw here means the destructor does not run, so a surface that was not locked is
            // not unlocked.
            throw DisplayError(SdlErrorText("cannot lock the window's surface"));
        }
    }
    ~SurfaceLock() {
        if (SDL_MUSTLOCK(surface_)) {
            SDL_UnlockSurface(surface_);
        }
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

  private:
    SDL_Surface* surface_;
};

}  // namespace

void SurfaceFrames::OutputSize(std::int32_t& width, std::int32_t& height) const {
    SDL_GetWindowSizeInPixels(window_, &width, &height);
}

void SurfaceFrames::Show(const ShownPixels& frame) {
    shown_ = frame;
    Redraw();
}

void SurfaceFrames::Redraw() {
    SDL_Surface* window = WindowSurface(window_);
    // Before the first Show there is no frame, so the window is cleared.
    if (shown_.pixels == nullptr) {
        SDL_FillRect(window, nullptr, 0);
        return;
    }
    if (window->w == shown_.width && window->h == shown_.height && SameWords(*window)) {
        // The one copy of the frame: its rows into the window's.
        const SurfaceLock lock(window);
        // Only the visible part of a row is copied, 7680 bytes at a width of 1920. The window's
        // pitch counts bytes but shown_.pitch counts words, so the two row offsets are computed
        // differently.
        const auto rowBytes = static_cast<std::size_t>(shown_.width) * sizeof(std::uint32_t);
        for (std::int32_t y = 0; y < shown_.height; ++y) {
            std::memcpy(static_cast<std::byte*>(window->pixels) +
                            static_cast<std::ptrdiff_t>(y) * window->pitch,
                        shown_.pixels + static_cast<std::ptrdiff_t>(y) * shown_.pitch, rowBytes);
        }
        return;
    }
    // Another size or layout: SDL stretches and converts. RGB888 reads the
    // words with their top byte unused, so nothing is blended.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(shown_.pixels), shown_.width, shown_.height, 32,
        shown_.pitch * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) {
        throw DisplayError(SdlErrorText("cannot show the frame"));
    }
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    const int failed = SDL_BlitScaled(source, nullptr, window, nullptr);
    // Freed before the result is checked, so the throw leaks nothing. The surface only wraps
    // shown_.pixels, which stay with their owner.
    SDL_FreeSurface(source);
    if (failed != 0) {
        throw DisplayError(SdlErrorText("cannot show the frame"));
    }
}

FrameBuffer SurfaceFrames::OwnFrame(std::int32_t width, std::int32_t height,
                                    std::uint32_t background) {
    // Resizing can move the storage and end the life of an earlier buffer, so Show the new one
    // before any Redraw.
    own_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background);
    return FrameBuffer{own_.data(), width, height, width};
}

void SurfaceFrames::ReadBack(std::vector<std::uint32_t>& pixels, std::int32_t& width,
                             std::int32_t& height) const {
    SDL_Surface* window = WindowSurface(window_);
    width = window->w;
    height = window->h;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const SurfaceLock lock(window);
    if (SDL_ConvertPixels(width, height, window->format->format, window->pixels, window->pitch,
                          SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                          width * static_cast<int>(sizeof(std::uint32_t))) != 0) {
        throw DisplayError(SdlErrorText("cannot read the frame back"));
    }
    // Without an alpha mask the window's top byte has no meaning, so it is forced opaque:
    // 0x00102030 becomes 0xFF102030.
    if (window->format->Amask == 0) {
        for (std::uint32_t& pixel : pixels) {
            pixel |= 0xFF000000u;
        }
    }
}

void SurfaceFrames::Present() {
    SDL_UpdateWindowSurface(window_);
}

}  // namespace morvane::host
