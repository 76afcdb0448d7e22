#include "host/player/player_window.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host/player/sdl_session.h"
#include "host/player/surface_frames.h"

namespace morvane::host {

PlayerWindow::PlayerWindow(const std::string& title, PixelSize size, bool vsync) {
    window_ =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                         size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        throw DisplayError(SdlErrorText("cannot open a window"));
    }
    const std::uint32_t flags = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (renderer_ == nullptr) {
        // No accelerated renderer (no GPU, a remote display): SDL's own
        // software renderer draws into the window surface.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | flags);
    }
    if (renderer_ == nullptr) {
        const std::string cause = SdlErrorText("cannot draw into the window");
        SDL_DestroyWindow(window_);
        throw DisplayError(cause);
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr) {
        rendererName_ = info.name;
    }
    if (RendersOnTheCpu()) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        surface_ = std::make_unique<SurfaceFrames>(window_);
        rendererName_ = "window surface";
        return;
    }
    // ARGB8888 holds the module's 0xAARRGGBB words as they are. A window
    // whose pixels are RGB888 (X's usual depth 24) holds the same words with
    // the top byte unused; a texture in that format is copied to the window
    // as it is, where ARGB8888 would have SDL's software renderer convert
    // every pixel (about 1 ms a frame at 1920x1080). Nothing is blended, so
    // the alpha byte meant nothing in either.
    textureFormat_ = SDL_GetWindowPixelFormat(window_) == SDL_PIXELFORMAT_RGB888
                         ? SDL_PIXELFORMAT_RGB888
                         : SDL_PIXELFORMAT_ARGB8888;
}

PlayerWindow::~PlayerWindow() {
    if (locked_) {
        SDL_UnlockTexture(texture_);
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    SDL_DestroyWindow(window_);
}

bool PlayerWindow::RendersOnTheCpu() const {
    if (rendererName_ == "software") {
        return true;
    }
    if (!rendererName_.starts_with("opengl") || SDL_GL_GetCurrentContext() == nullptr) {
        return false;
    }
    // The renderer's context is current: its driver names itself.
    using GetString = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name == nullptr) {
        return false;
    }
    const std::string driver(reinterpret_cast<const char*>(name));
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (driver.find(cpu) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void PlayerWindow::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

void PlayerWindow::ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!fullscreen) {
        SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    // A window manager restores the window's size by itself; a bare X
    // server leaves the window as large as the screen unless told.
    SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
}

bool PlayerWindow::Shown() const {
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

PixelSize PlayerWindow::OutputSize() const {
    PixelSize size;
    if (surface_) {
        surface_->OutputSize(size.width, size.height);
        return size;
    }
    if (SDL_GetRendererOutputSize(renderer_, &size.width, &size.height) != 0) {
        SDL_GetWindowSize(window_, &size.width, &size.height);
    }
    return size;
}

void PlayerWindow::EnsureTexture(PixelSize size) {
    if (texture_ != nullptr && size == textureSize_) {
        return;
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    texture_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, size.width,
                                 size.height);
    if (texture_ == nullptr) {
        throw DisplayError(SdlErrorText("cannot create a texture"));
    }
    // The frame is opaque: alpha is not blended.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    textureSize_ = size;
}

FrameBuffer PlayerWindow::BeginFrame(PixelSize size, std::uint32_t background) {
    if (surface_) {
        begun_ = surface_->OwnFrame(size.width, size.height, background);
        return begun_;
    }
    EnsureTexture(size);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        throw DisplayError(SdlErrorText("cannot lock the frame's texture"));
    }
    locked_ = true;
    // SDL gives rows of whole 32-bit pixels, so the pitch in bytes divides by 4.
    const FrameBuffer frame{static_cast<std::uint32_t*>(pixels), size.width, size.height,
                            pitch / static_cast<int>(sizeof(std::uint32_t))};
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint32_t* row = frame.Pixels + static_cast<std::ptrdiff_t>(y) * frame.Pitch;
        std::fill(row, row + size.width, background);
    }
    return frame;
}

void PlayerWindow::EndFrame() {
    if (surface_) {
        surface_->Show({begun_.Pixels, begun_.Width, begun_.Height, begun_.Pitch});
        return;
    }
    if (locked_) {
        SDL_UnlockTexture(texture_);
        locked_ = false;
    }
    Redraw();
}

void PlayerWindow::Redraw() {
    if (surface_) {
        surface_->Redraw();
        return;
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

void PlayerWindow::Draw(const FrameCanvas& canvas) {
    if (surface_) {
        surface_->Show({canvas.pixels().data(), canvas.width(), canvas.height(), canvas.width()});
        return;
    }
    EnsureTexture(PixelSize{canvas.width(), canvas.height()});
    // One copy straight from the canvas: SDL's software renderer copies it
    // into the texture's surface, an accelerated one uploads it as it is
    // (a locked texture would be copied into SDL's staging memory first).
    if (SDL_UpdateTexture(texture_, nullptr, canvas.pixels().data(),
                          canvas.width() * static_cast<int>(sizeof(std::uint32_t))) != 0) {
        throw DisplayError(SdlErrorText("cannot upload the frame"));
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

PixelSize PlayerWindow::ReadBack(std::vector<std::uint32_t>& pixels) {
    if (surface_) {
        PixelSize size;
        surface_->ReadBack(pixels, size.width, size.height);
        return size;
    }
    const PixelSize size = OutputSize();
    pixels.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             size.width * static_cast<int>(sizeof(std::uint32_t))) != 0) {
        throw DisplayError(SdlErrorText("cannot read the frame back"));
    }
    return size;
}

std::uint32_t PlayerWindow::windowId() const {
    return SDL_GetWindowID(window_);
}

void PlayerWindow::Present() {
    if (surface_) {
        surface_->Present();
        return;
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace morvane::host
