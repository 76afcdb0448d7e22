#include "host/player/player.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "host/frame/frame_canvas.h"
#include "host/frame/module_call.h"
#include "host/output/terminal_text.h"
#include "host/player/frame_dump.h"
#include "host/player/settings_reload.h"
#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

struct Controls {
    bool quit = false;
    bool paused = false;
};

void HandleKey(const SDL_KeyboardEvent& key, Controls& controls, FrameSource& source,
               PlayerWindow& window) {
    const std::int64_t seek = std::int64_t{kSeekSeconds} * source.clip().sampleRate;
    switch (key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_q:
            controls.quit = true;
            break;
        case SDLK_SPACE:
            if (key.repeat == 0) {
                controls.paused = !controls.paused;
                source.SetPaused(controls.paused);
            }
            break;
        case SDLK_LEFT:
            source.SeekBy(-seek);
            break;
        case SDLK_RIGHT:
            source.SeekBy(seek);
            break;
        case SDLK_f:
        case SDLK_F11:
            if (key.repeat == 0) {
                window.ToggleFullscreen();
            }
            break;
        default:
            break;
    }
}

void HandleEvents(Controls& controls, FrameSource& source, PlayerWindow& window) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            controls.quit = true;
        } else if (event.type == SDL_KEYDOWN) {
            HandleKey(event.key, controls, source, window);
        }
    }
}

// The frame's size: the output's, within the host's frame limits (a larger
// output shows the frame stretched).
PixelSize FrameSizeFor(PixelSize output) {
    return PixelSize{std::clamp(output.width, 1, kMaxCanvasSide),
                     std::clamp(output.height, 1, kMaxCanvasSide)};
}

// Presentation pacing for --fps: the next frame's time on the monotonic
// clock. What a frame shows still comes from the audio clock; this only
// decides when to show it.
class Pacer {
  public:
    explicit Pacer(std::optional<FrameRate> framesPerSecond) {
        if (framesPerSecond) {
            period_ = std::chrono::nanoseconds(1000000000 * framesPerSecond->denominator /
                                               framesPerSecond->numerator);
            next_ = Clock::now() + period_;
        }
    }
    void Wait() {
        if (period_.count() == 0) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now < next_) {
            std::this_thread::sleep_until(next_);
            next_ += period_;
        } else {
            next_ = now + period_;  // behind: start afresh rather than rush
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::duration period_{};
    Clock::time_point next_;
};

// The audio a frame on screen was drawn for.
struct ShownFrame {
    std::int64_t position = 0;
    std::uint32_t timeStamp = 0;
};

// The player's call clock: calls and frames at the call rate.
FrameTiming CallClock(FrameRate rate) {
    const std::optional<FrameTiming> clock = FrameTiming::Make(rate, rate, kAnalysisRate);
    if (!clock) {
        throw std::invalid_argument("the call rate must be positive");
    }
    return *clock;
}

// The module's calls as the player makes them (analysis/module_calls.h): in
// order at the call rate, each with the audio at its own position, due by
// the source's clock. A fault names the call's own number.
class PlayerCalls {
  public:
    PlayerCalls(ModuleProcess& module, const AnalysisOptions& analysis, FrameRate rate)
        : module_(module), calls_(CallClock(rate), analysis) {}

    // The call whose picture belongs on screen now. After a seek backwards
    // the calls go on from there: the module cannot be turned back.
    std::int64_t Due(const FrameSource& source) { return calls_.Due(source.Elapsed()); }
    // Whether the picture on screen is not yet the due call's.
    bool Behind(std::int64_t due) const { return calls_.Behind(due); }

    // Makes the calls before `due` not made yet, on a buffer of width and
    // height 0: the ball turns as far as a render turns it.
    void CatchUp(FrameSource& source, std::int64_t due) {
        while (const RenderCall* call = calls_.NextBefore(source, due)) {
            MakeCall(module_, *call, nullptr, call->index);
        }
    }

    // Makes the due call, drawing into the canvas cleared to its background.
    void Draw(FrameSource& source, std::int64_t due, FrameCanvas& canvas) {
        while (const RenderCall* call = calls_.Next(source, due)) {
            MakeCall(module_, *call, &canvas, call->index);
        }
    }

    // The call drawn last: its position and record.
    const RenderCall& last() const { return calls_.last(); }

  private:
    ModuleProcess& module_;
    ModuleCalls calls_;
};

// While paused nothing moves: the loop waits for the next event (a key, an
// expose, a resize) rather than presenting the same frame at the display's
// rate, but never so long that a settings change or a Ctrl-C waits.
inline constexpr int kPausedWaitMilliseconds = 50;

void WaitWhilePaused() {
    SDL_WaitEventTimeout(nullptr, kPausedWaitMilliseconds);
}

}  // namespace

std::int64_t RunPlayer(ModuleProcess& module, FrameSource& source, PlayerWindow& window,
                       const PlayerConfig& config) {
    std::optional<SettingsReload> reload;
    if (config.settings) {
        reload.emplace(*config.settings);
    }
    std::unique_ptr<FrameDump> dump;
    if (config.testDump) {
        dump = std::make_unique<FrameDump>(*config.testDump);
    }
    const bool testing = config.testFrames > 0 || dump || !config.testScript.empty();
    Pacer pacer(testing ? std::nullopt : config.framesPerSecond);

    PlayerCalls calls(module, config.analysis, config.callRate);
    std::optional<FrameCanvas> canvas;  // of the output's size, made again when it changes
    std::vector<std::uint32_t> readBack;
    Controls controls;
    std::optional<ShownFrame> shown;  // what the window shows; nothing before the first frame
    bool titlePaused = false;
    std::int64_t frame = 0;

    for (;;) {
        ThrowIfStopRequested();
        RunTestActions(config.testScript, frame, window.windowId(),
                       config.settings.value_or(std::filesystem::path()));
        HandleEvents(controls, source, window);
        if (controls.quit) {
            break;
        }
        if (controls.paused != titlePaused) {
            titlePaused = controls.paused;
            window.SetTitle(titlePaused ? config.title + " (paused)" : config.title);
        }
        if (reload) {
            const SettingsReload::Outcome outcome = reload->Poll();
            for (const std::string& line : outcome.lines) {
                std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
            }
            if (outcome.reopen) {
                // The module reads the file afresh; the ball keeps its rotation.
                module.OpenSettings(reload->file().native());
            }
        }

        source.Update();
        if (source.Finished()) {
            break;
        }
        if (!window.Shown() && !testing) {
            // Minimised: the sound plays on, but there is nothing to draw,
            // and presenting would no longer wait for the display. The
            // calls go on unseen, so the ball has turned as far as it
            // should when the window comes back.
            if (!controls.paused) {
                calls.CatchUp(source, calls.Due(source));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const bool frozen = controls.paused && shown.has_value();
        if (frozen) {
            // The last frame stays as it was drawn, stretched to the
            // output if that changed. Neither the module nor the analyser
            // runs, so play resumes from the state the frame left.
            window.Redraw();
        } else if (controls.paused) {
            // Paused before the first frame: only the background to keep.
            window.BeginFrame(FrameSizeFor(window.OutputSize()), config.background);
            window.EndFrame();
            shown = ShownFrame{source.Position(), 0};
        } else if (const std::int64_t due = calls.Due(source); shown && !calls.Behind(due)) {
            // The picture on screen is still the due call's.
            window.Redraw();
        } else {
            const PixelSize size = FrameSizeFor(window.OutputSize());
            if (!canvas || canvas->width() != size.width || canvas->height() != size.height) {
                // The window shows no transparency: the alpha bytes are
                // left as drawn, not passed over.
                canvas.emplace(size.width, size.height, config.background, AlphaMode::Keep);
            }
            calls.Draw(source, due, *canvas);
            window.Draw(*canvas);
            shown = ShownFrame{calls.last().position, calls.last().frameData.TimeStamp};
        }
        if (dump) {
            const PixelSize size = window.ReadBack(readBack);
            dump->Write(DumpedFrame{frame, shown->position, shown->timeStamp, controls.paused},
                        size, readBack);
        }
        window.Present();
        source.FramePresented();
        ++frame;
        if (config.testFrames > 0 && frame >= config.testFrames) {
            break;
        }
        if (frozen && !testing) {
            WaitWhilePaused();
        } else {
            pacer.Wait();
        }
    }
    return frame;
}

}  // namespace morvane::host
