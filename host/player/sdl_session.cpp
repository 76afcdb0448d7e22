#include "host/player/sdl_session.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace morvane::host {

void SetPlayerHints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "morvane");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "morvane");
    // SDL's software renderer draws into the window surface; by default SDL
    // puts that surface on an OpenGL texture, which without a GPU (a remote
    // or virtual display) costs several times the frame itself. The
    // display's own framebuffer (X11 shared memory) is the fast path there.
    // Users can still ask for the other with SDL_FRAMEBUFFER_ACCELERATION.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

std::string SdlErrorText(const char* fallback) {
    std::string text = SDL_GetError();
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text.empty() ? fallback : text;
}

SdlLibrary::~SdlLibrary() {
    SDL_Quit();
}

QuietStandardError::QuietStandardError() {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        return;  // nothing to point it at: leave it as it is
    }
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (saved_ >= 0) {
        dup2(null, STDERR_FILENO);
    }
    close(null);
}

QuietStandardError::~QuietStandardError() {
    if (saved_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
}

SdlSubsystem::SdlSubsystem(std::uint32_t flags) : flags_(flags) {
    std::optional<QuietStandardError> quiet;
    if ((flags & SDL_INIT_AUDIO) != 0) {
        quiet.emplace();
    }
    ok_ = SDL_InitSubSystem(flags) == 0;
    if (!ok_) {
        error_ = SdlErrorText("SDL could not start");
    }
}

SdlSubsystem::~SdlSubsystem() {
    if (ok_) {
        SDL_QuitSubSystem(flags_);
    }
}

}  // namespace morvane::host
