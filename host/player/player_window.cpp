#include "host/player/player_window.h"

#include <SDL.h>

#include "host/player/sdl_session.h"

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
}

PlayerWindow::~PlayerWindow() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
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

PixelSize PlayerWindow::OutputSize() const {
    PixelSize size;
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
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 size.width, size.height);
    if (texture_ == nullptr) {
        throw DisplayError(SdlErrorText("cannot create a texture"));
    }
    // The frame is opaque: alpha is not blended.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    textureSize_ = size;
}

void PlayerWindow::Draw(const FrameCanvas& canvas) {
    EnsureTexture(PixelSize{canvas.width(), canvas.height()});
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        throw DisplayError(SdlErrorText("cannot upload the frame"));
    }
    const auto rowBytes = static_cast<std::size_t>(canvas.width()) * sizeof(std::uint32_t);
    const std::uint32_t* from = canvas.pixels().data();
    auto* to = static_cast<unsigned char*>(pixels);
    if (static_cast<std::size_t>(pitch) == rowBytes) {
        SDL_memcpy(to, from, rowBytes * static_cast<std::size_t>(canvas.height()));
    } else {
        for (std::int32_t y = 0; y < canvas.height(); ++y) {
            SDL_memcpy(to + static_cast<std::ptrdiff_t>(y) * pitch,
                       from + static_cast<std::ptrdiff_t>(y) * canvas.width(), rowBytes);
        }
    }
    SDL_UnlockTexture(texture_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

PixelSize PlayerWindow::ReadBack(std::vector<std::uint32_t>& pixels) {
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
    SDL_RenderPresent(renderer_);
}

}  // namespace morvane::host
