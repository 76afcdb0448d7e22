/*
 * Lists SDL's audio devices, either as a readable report of playback and capture devices or, with
 * a hidden flag, as bare capture names. Both paths set the hints first, then hold the SDL library
 * and its audio subsystem as locals, so the subsystem is destroyed before the library. Without
 * audio the report throws a HostError, while the name list stays empty.
 */
#include <SDL.h>

#include <cstdio>
#include <memory>

#include "host/cli/commands.h"
#include "host/player/sdl_session.h"
#include "host/process/host_error.h"

namespace morvane::host {
namespace {

// SDL's own flag: 0 asks for playback devices, 1 for capture devices.
void ListDevices(int capture) {
    const int count = SDL_GetNumAudioDevices(capture);
    // SDL returns -1 when it cannot give an explicit list, which does not mean that there is no
    // device.
    if (count <= 0) {
        std::puts("  (none listed; the system's default device is used)");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, capture);
        std::printf("  %d  %s\n", i, name != nullptr ? name : "(unnamed)");
    }
}

// The capture devices' names alone, one a line, for the shell's completion
// of play --capture; nothing when there is no sound system to ask.
void PrintCaptureNames() {
    SetPlayerHints();
    const SdlLibrary sdl;
    const SdlSubsystem audio(SDL_INIT_AUDIO);
    if (!audio.ok()) {
        return;
    }
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 1); name != nullptr) {
            std::puts(name);
        }
    }
    std::fflush(stdout);
}

void RunDevices() {
    SetPlayerHints();
    const SdlLibrary sdl;
    const SdlSubsystem audio(SDL_INIT_AUDIO);
    if (!audio.ok()) {
        throw HostError(ExitStatus::Input, "audio", audio.error());
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::printf("Audio driver: %s\n", driver != nullptr ? driver : "none");
    std::puts("Playback devices:");
    ListDevices(0);
    std::puts("Capture devices (for play --capture NAME or NUMBER):");
    ListDevices(1);
    std::fflush(stdout);
}

}  // namespace

void AddDevicesCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "devices",
        "List the audio playback and capture devices (with the monitors of playback devices "
        "where the sound system offers them)");
    // Shared, because the callback runs after this function has returned: CLI11 writes through a
    // reference to the bool, and the lambda's copy of the pointer keeps it alive.
    auto names = std::make_shared<bool>(false);
    // For the bash completion only.
    command->add_flag("--capture-names", *names)->group("");
    command->callback([names] {
        if (*names) {
            PrintCaptureNames();
        } else {
            RunDevices();
        }
    });
}

}  // namespace morvane::host
