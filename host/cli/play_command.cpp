#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "analysis/demo_song.h"
#include "host/cli/command_options.h"
#include "host/cli/commands.h"
#include "host/player/audio_output.h"
#include "host/player/clip_playback.h"
#include "host/player/live_input.h"
#include "host/player/player.h"
#include "host/player/player_window.h"
#include "host/player/sdl_session.h"
#include "host/process/host_error.h"
#include "host/process/interrupt.h"
#include "host/run/run_options.h"
#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

inline constexpr int kMaxLatencyMilliseconds = 2000;

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when it
// finds no display; a player must fail instead. Unless the user names a
// driver in SDL_VIDEODRIVER (kmsdrm on a console, offscreen for a
// benchmark), only the desktop's display servers are tried.
void ChooseVideoDrivers() {
    if (Set("SDL_VIDEODRIVER")) {
        return;
    }
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        throw HostError(ExitStatus::Output, "display",
                        "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)");
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, Set("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
}

struct PlayArguments {
    std::filesystem::path audio;  // empty: the built-in demo piece
    std::string capture;          // with --capture: the device, empty for the default
    int latency = 0;
    RunOptions run;
    std::int64_t testFrames = 0;
    std::filesystem::path testDump;
    std::filesystem::path testEvents;
    // Filled in from the parse.
    bool captureGiven = false;
    bool fpsGiven = false;
};

std::unique_ptr<FrameSource> OpenLiveInput(const PlayArguments& arguments,
                                           const SdlSubsystem& audio) {
    const std::string subject = arguments.capture.empty() ? "capture" : arguments.capture;
    if (!audio.ok()) {
        throw HostError(ExitStatus::Input, subject, audio.error());
    }
    try {
        return std::make_unique<LiveInput>(arguments.capture);
    } catch (const AudioDeviceError& error) {
        throw HostError(ExitStatus::Input, subject, error.what());
    }
}

// Without a device the picture still runs, on the player's own clock; the
// user is told once.
std::unique_ptr<FrameSource> OpenPlayback(const PlayArguments& arguments, const AudioClip& clip,
                                          const SdlSubsystem& audio, bool testing) {
    std::unique_ptr<AudioOutput> sound;
    std::string cause = audio.error();
    if (audio.ok()) {
        try {
            sound = std::make_unique<AudioOutput>(clip, arguments.latency);
        } catch (const AudioDeviceError& error) {
            cause = error.what();
        }
    }
    if (!sound) {
        std::fprintf(stderr,
                     "morvane: audio: %s; playing without sound, the picture on the player's "
                     "own clock\n",
                     cause.c_str());
    }
    std::unique_ptr<PlaybackClock> clock;
    if (testing) {
        clock = std::make_unique<SteppedClock>(FramesPerSecondOf(arguments.run), clip.sampleRate);
    } else if (!sound) {
        clock = std::make_unique<OwnClock>(clip.sampleRate);
    }
    return std::make_unique<ClipPlayback>(clip, std::move(sound), std::move(clock));
}

void RunPlay(const PlayArguments& arguments) {
    if (arguments.run.transparent) {
        throw HostError(ExitStatus::Usage, "--transparent", "a window shows no transparency");
    }
    if (arguments.captureGiven && !arguments.audio.empty()) {
        throw HostError(ExitStatus::Usage, "play", "give an audio file or --capture, not both");
    }
    const FrameSize size = FrameSizeOf(arguments.run);
    PlayerConfig config;
    config.background = BackgroundOf(arguments.run);
    config.analysis = AnalysisOf(arguments.run);
    config.settings = arguments.run.settings;
    if (arguments.fpsGiven) {
        config.framesPerSecond = FramesPerSecondOf(arguments.run);
    }
    config.callRate = CallRateOf(arguments.run);
    config.testFrames = arguments.testFrames;
    if (!arguments.testDump.empty()) {
        config.testDump = arguments.testDump;
    }
    const bool testing =
        arguments.testFrames > 0 || !arguments.testDump.empty() || !arguments.testEvents.empty();

    ModuleProcess module = OpenModule(arguments.run);
    std::optional<AudioClip> clip;
    if (!arguments.captureGiven) {
        clip = arguments.audio.empty() ? SynthesizeDemoSong() : LoadAudio(arguments.audio);
    }

    SetPlayerHints();
    ChooseVideoDrivers();
    const SdlLibrary sdl;
    const SdlSubsystem video(SDL_INIT_VIDEO);
    if (!video.ok()) {
        const char* display = std::getenv("DISPLAY");
        const std::string where =
            display != nullptr ? std::string("cannot open display '") + display + "': " : "";
        throw HostError(ExitStatus::Output, "display", where + video.error());
    }
    const std::string name = module.description().name;
    const std::string what =
        arguments.captureGiven
            ? "capture"
            : (arguments.audio.empty() ? "demo" : arguments.audio.filename().string());
    config.title = name + " - " + what;
    std::optional<PlayerWindow> window;
    try {
        window.emplace(config.title, PixelSize{size.width, size.height},
                       !config.framesPerSecond.has_value());
    } catch (const DisplayError& error) {
        throw HostError(ExitStatus::Output, "display", error.what());
    }
    if (!arguments.testEvents.empty()) {
        config.testScript = ReadTestScript(arguments.testEvents);
    }

    const SdlSubsystem audio(SDL_INIT_AUDIO);
    const std::unique_ptr<FrameSource> source =
        arguments.captureGiven ? OpenLiveInput(arguments, audio)
                               : OpenPlayback(arguments, *clip, audio, testing);
    if (arguments.captureGiven) {
        const auto& live = static_cast<const LiveInput&>(*source);
        config.title = name + " - capture: " + live.deviceName();
        window->SetTitle(config.title);
    }
    RunPlayer(module, *source, *window, config);
    FinishModule(module);
}

}  // namespace

void AddPlayCommand(CLI::App& app) {
    auto arguments = std::make_shared<PlayArguments>();
    CLI::App* command = app.add_subcommand(
        "play",
        "Play audio with the module's picture in a window (keys: space pause, left/right "
        "seek 5 s, f or F11 fullscreen, Esc or q quit)");
    command->add_option("AUDIO", arguments->audio, "Audio file (default: the built-in demo piece)");
    CLI::Option* capture =
        command
            ->add_option("--capture", arguments->capture,
                         "Show live input instead: the system's default capture device, or "
                         "DEVICE by name or number as 'morvane devices' lists it")
            ->expected(0, 1)
            ->type_name("[DEVICE]");
    command
        ->add_option("--latency", arguments->latency,
                     "Milliseconds the sound takes beyond the device's buffer (speakers, "
                     "display); larger values delay the picture")
        ->transform(NumberIn({-kMaxLatencyMilliseconds, kMaxLatencyMilliseconds, false, true}))
        ->capture_default_str();
    AddRunOptions(*command, arguments->run);
    // The rendering commands' default rate is no default here: without
    // --fps the player follows the display.
    CLI::Option* fps = command->get_option("--fps");
    fps->default_str("")->description(
        "Frames per second to present at (default: the display's refresh, with vsync)");
    // For tests (docs/player.md): a bounded run on a stepped clock, its
    // frames dumped, its input scripted. Hidden from --help.
    command->add_option("--test-frames", arguments->testFrames)
        ->transform(NumberIn({1, 1e9, false, true}))
        ->group("");
    command->add_option("--test-dump", arguments->testDump)->group("");
    command->add_option("--test-events", arguments->testEvents)->group("");
    command->callback([arguments, capture, fps] {
        arguments->captureGiven = capture->count() > 0;
        arguments->fpsGiven = fps->count() > 0;
        // SIGHUP, SIGINT or SIGTERM ends the player as q does, only with the
        // interrupted status (129/130/143): there is no output to speak of, so
        // no "stopped ...; nothing written" line. That holds whatever the
        // signal interrupted (the loop, or the decoding of the file before
        // it); by the time this runs, the window, the sound and the module
        // have been shut down as on a normal quit.
        try {
            RunPlay(*arguments);
        } catch (...) {
            if (const int signalNumber = StopRequested(); signalNumber != 0) {
                throw QuietExit(128 + signalNumber);
            }
            throw;
        }
    });
}

}  // namespace morvane::host
