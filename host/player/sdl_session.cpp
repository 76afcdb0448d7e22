#include "host/player/sdl_session.h"

#include <SDL.h>

namespace morvane::host {

void SetPlayerHints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "morvane");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "morvane");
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

SdlSubsystem::SdlSubsystem(std::uint32_t flags)
    : flags_(flags), ok_(SDL_InitSubSystem(flags) == 0) {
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
