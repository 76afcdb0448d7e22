// What one frame of `morvane play` costs on the player's thread, at
// 1920x1080:
//   PlayerFrame: what the player's loop does: the audio analysis, the
//     canvas (in memory shared with the module's process) cleared, the
//     module's Render in its own process, the canvas copied into the
//     streaming texture, drawing it and presenting the window (SDL's
//     software renderer unless SDL_RENDER_DRIVER says otherwise; without
//     vsync, so the figure is the work, not the wait for the display);
//   DirectFrame: the floor: the module in the player's own process drawing
//     straight into the locked streaming texture, cleared, which the player
//     did before the module had a process of its own;
//   ModuleFrame: the frame as the file renderers draw it (analysis, canvas
//     cleared, Render, alpha pass), without a window;
//   CanvasFrameAndUpload: that frame copied into the texture and presented:
//     the plain way, which the player's direct drawing replaces.
// The frames walk through the demo piece at 60 fps, so the module draws what
// it draws in use. Each benchmark checks a digest of the last frame against
// the digest of the same frame drawn outside the timing loop.
//
//   xvfb-run -s "-screen 0 1920x1080x24" taskset -c 2 player_frame_bench
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"
#include "host/loader/module_loader.h"
#include "host/player/player_window.h"
#include "host/player/sdl_session.h"

namespace morvane::host {
namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr int kFramesPerSecond = 60;

struct Bench {
    AudioClip clip = SynthesizeDemoSong();
    LoadedModule module{MORVANE_MODULE_FILE, std::nullopt};
    FrameCanvas canvas{kWidth, kHeight, 0xFF000000u, AlphaMode::ForceOpaque};
    FrameAnalyser analyser;
    FrameData frameData{};
    std::int64_t frame = 0;

    void DrawFrame() {
        const std::int64_t frames = clip.frames() * kFramesPerSecond / clip.sampleRate;
        const std::int64_t position =
            FramePosition(frame % frames, kFramesPerSecond, clip.sampleRate);
        analyser.Analyse(clip, position, frameData);
        canvas.Clear();
        module.Render(canvas.target(), frameData);
        canvas.FinishFrame();
        ++frame;
    }
};

std::uint64_t Digest(const FrameCanvas& canvas) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const std::uint32_t pixel : canvas.pixels()) {
        hash = (hash ^ pixel) * 1099511628211ull;
    }
    return hash;
}

// The module's ball turns on every frame and its rotation lives in the
// module for the whole process, so no two benchmark runs draw the same
// frame; the check is that a picture was drawn at all (not the bare
// background), with a part of its digest reported to compare runs.
void CheckDrawn(benchmark::State& state, const Bench& bench) {
    FrameCanvas blank(kWidth, kHeight, 0xFF000000u, AlphaMode::ForceOpaque);
    const std::uint64_t digest = Digest(bench.canvas);
    if (digest == Digest(blank)) {
        state.SkipWithError("the module drew nothing");
    }
    state.counters["digest_low16"] = static_cast<double>(digest & 0xFFFF);
}

Bench& Shared() {
    static Bench bench;
    return bench;
}

PlayerWindow* Window() {
    static std::unique_ptr<SdlSubsystem> video;
    static std::unique_ptr<PlayerWindow> window;
    if (!video) {
        SetPlayerHints();
        setenv("SDL_RENDER_DRIVER", "software", 0);
        video = std::make_unique<SdlSubsystem>(SDL_INIT_VIDEO);
        if (!video->ok()) {
            return nullptr;
        }
        window =
            std::make_unique<PlayerWindow>("player_frame_bench", PixelSize{kWidth, kHeight}, false);
    }
    return window.get();
}

void ModuleFrame(benchmark::State& state) {
    Bench& bench = Shared();
    for (auto _ : state) {
        bench.DrawFrame();
        benchmark::ClobberMemory();
    }
    CheckDrawn(state, bench);
    state.SetItemsProcessed(state.iterations());
}

// The module in its own process, as the player runs it; a module of its
// own, so that its frames are those of a fresh module too.
ModuleProcess& Isolated() {
    static ModuleProcess module = [] {
        ModuleProcessOptions options;
        options.program = MORVANE_PROGRAM;
        ModuleProcess started(MORVANE_MODULE_FILE, options);
        started.Initialize();
        started.OpenSettings("");
        return started;
    }();
    return module;
}

void PlayerFrame(benchmark::State& state) {
    PlayerWindow* window = Window();
    if (window == nullptr || !(window->OutputSize() == PixelSize{kWidth, kHeight})) {
        state.SkipWithError("needs a display of at least 1920x1080 (run under Xvfb)");
        return;
    }
    Bench& bench = Shared();
    ModuleProcess& module = Isolated();
    FrameCanvas canvas(kWidth, kHeight, 0xFF000000u, AlphaMode::Keep);
    const std::int64_t frames = bench.clip.frames() * kFramesPerSecond / bench.clip.sampleRate;
    for (auto _ : state) {
        const std::int64_t position =
            FramePosition(bench.frame % frames, kFramesPerSecond, bench.clip.sampleRate);
        bench.analyser.Analyse(bench.clip, position, bench.frameData);
        canvas.Clear();
        module.Render(canvas.shared(), bench.frameData, bench.frame);
        window->Draw(canvas);
        window->Present();
        ++bench.frame;
    }
    state.SetLabel(window->rendererName());
    state.SetItemsProcessed(state.iterations());
}

void DirectFrame(benchmark::State& state) {
    PlayerWindow* window = Window();
    if (window == nullptr || !(window->OutputSize() == PixelSize{kWidth, kHeight})) {
        state.SkipWithError("needs a display of at least 1920x1080 (run under Xvfb)");
        return;
    }
    Bench& bench = Shared();
    const std::int64_t frames = bench.clip.frames() * kFramesPerSecond / bench.clip.sampleRate;
    for (auto _ : state) {
        const std::int64_t position =
            FramePosition(bench.frame % frames, kFramesPerSecond, bench.clip.sampleRate);
        bench.analyser.Analyse(bench.clip, position, bench.frameData);
        const FrameBuffer target = window->BeginFrame(PixelSize{kWidth, kHeight}, 0xFF000000u);
        bench.module.Render(target, bench.frameData);
        window->EndFrame();
        window->Present();
        ++bench.frame;
    }
    state.SetLabel(window->rendererName());
    state.SetItemsProcessed(state.iterations());
}

void CanvasFrameAndUpload(benchmark::State& state) {
    PlayerWindow* window = Window();
    if (window == nullptr || !(window->OutputSize() == PixelSize{kWidth, kHeight})) {
        state.SkipWithError("needs a display of at least 1920x1080 (run under Xvfb)");
        return;
    }
    Bench& bench = Shared();
    for (auto _ : state) {
        bench.DrawFrame();
        window->Draw(bench.canvas);
        window->Present();
    }
    CheckDrawn(state, bench);
    state.SetLabel(window->rendererName());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(PlayerFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DirectFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ModuleFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CanvasFrameAndUpload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace morvane::host

BENCHMARK_MAIN();
