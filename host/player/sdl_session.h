// SDL for the player: one subsystem initialised for the lifetime of an
// object, and SDL's error text made fit for a one-line message.
#ifndef MORVANE_HOST_PLAYER_SDL_SESSION_H
#define MORVANE_HOST_PLAYER_SDL_SESSION_H

#include <cstdint>
#include <string>

namespace morvane::host {

// Sets the hints the player relies on; call before any SDL_Init. SDL must
// not install signal handlers of its own (the command line's handlers turn
// Ctrl-C into a clean stop), capture lists include the monitors of
// playback devices where the sound system offers them, and the software
// renderer presents through the display's own framebuffer.
void SetPlayerHints();

// SDL_GetError() on one line, or fallback when SDL gave no text.
std::string SdlErrorText(const char* fallback);

// Shuts SDL down as a whole (SDL_Quit) when it goes: the subsystems release
// only their own parts, SDL_Quit also what SDL opened for them (its
// connection to the session bus). Declare it before the subsystems.
class SdlLibrary {
  public:
    SdlLibrary() = default;
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// Points standard error at /dev/null while it lives. The sound libraries
// behind SDL print diagnostics of their own there when SDL probes for a
// device that is not there (ALSA's "cannot find card '0'" and a dozen lines
// more); SDL hands the cause back as its error, and the player says what
// happened in one line of its own. Standard error is flushed on the way in
// and restored as it was on the way out.
class QuietStandardError {
  public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;  // the real standard error, while it is set aside
};

class SdlSubsystem {
  public:
    // flags: SDL_INIT_VIDEO or SDL_INIT_AUDIO. ok() tells whether it came up;
    // error() is the cause when it did not. The sound libraries start with
    // standard error quiet (QuietStandardError).
    explicit SdlSubsystem(std::uint32_t flags);
    ~SdlSubsystem();
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

  private:
    std::uint32_t flags_;
    bool ok_ = false;
    std::string error_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_SDL_SESSION_H
