// What running the module in a process of its own costs per frame, side by
// side with the module loaded in the host's own process, the way a host
// would first be written (the baseline, and the floor):
//
//   InProcessRender/W/H: Render called directly, into a plain std::vector
//     buffer;
//   IsolatedRender/W/H: Render in the module's process, into the canvas in
//     shared memory: a call and a reply over the socket, the module's
//     drawing in the other process, then the canary margins checked.
//
// Only the Render call is timed (manual timing around it): the rest of a
// frame, clearing the buffer before and the alpha pass after, is the same
// code over the same amount of memory either way, and two full passes over
// 8 MB are the noisiest part of a frame on a shared machine. At 2x2 the
// module's drawing is all clipped away, so the difference between the two
// is the call's own cost. The frames walk through the demo piece at 60 fps,
// the same frames for both from a freshly loaded module; each benchmark
// checks that both drew the same last picture (a digest).
//
//   taskset -c 2,3 build/bench/bench/morvane_module_process_bench
//       --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"
#include "host/loader/module_loader.h"

namespace morvane::host {
namespace {

constexpr int kFramesPerSecond = 60;
constexpr std::uint32_t kBackground = 0xFF000000u;

const AudioClip& Clip() {
    static const AudioClip clip = SynthesizeDemoSong();
    return clip;
}

// The frame data of frame n, built once for every run.
const std::vector<FrameData>& Frames() {
    static const std::vector<FrameData> frames = [] {
        const AudioClip& clip = Clip();
        FrameAnalyser analyser;
        const std::int64_t count = clip.frames() * kFramesPerSecond / clip.sampleRate;
        std::vector<FrameData> all(static_cast<std::size_t>(count));
        for (std::int64_t n = 0; n < count; ++n) {
            analyser.Analyse(clip, FramePosition(n, kFramesPerSecond, clip.sampleRate),
                             all[static_cast<std::size_t>(n)]);
        }
        return all;
    }();
    return frames;
}

std::uint64_t Digest(const std::uint32_t* pixels, std::size_t count) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ pixels[i]) * 1099511628211ull;
    }
    return hash;
}

void ForceOpaque(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] |= 0xFF000000u;
    }
}

// The digest of the last frame each kind drew at each size, to compare.
std::optional<std::uint64_t>& LastDigest(bool isolated, const benchmark::State& state) {
    static std::map<std::tuple<bool, std::int64_t, std::int64_t>, std::optional<std::uint64_t>>
        digests;
    return digests[{isolated, state.range(0), state.range(1)}];
}

void Report(benchmark::State& state, bool isolated, std::uint64_t digest) {
    LastDigest(isolated, state) = digest;
    const std::optional<std::uint64_t> other = LastDigest(!isolated, state);
    if (other && *other != digest) {
        state.SkipWithError("the two drew different pictures");
    }
    state.SetItemsProcessed(state.iterations());
}

// Each benchmark runs the same number of frames from a fresh module, so
// that both draw the same sequence and end on the same picture.
constexpr int kIterations = 600;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

void InProcessRender(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    LoadedModule module(MORVANE_MODULE_FILE, std::nullopt);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    std::size_t frame = 0;
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), kBackground);
        const Clock::time_point start = Clock::now();
        module.Render(FrameBuffer{pixels.data(), width, height, width},
                      Frames()[frame++ % Frames().size()]);
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(Clock::now() - start));
        ForceOpaque(pixels.data(), pixels.size());
    }
    Report(state, false, Digest(pixels.data(), pixels.size()));
}

void IsolatedRender(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    ModuleProcessOptions options;
    options.program = MORVANE_PROGRAM;
    ModuleProcess module(MORVANE_MODULE_FILE, options);
    module.Initialize();
    module.OpenSettings("");
    FrameCanvas canvas(width, height, kBackground, AlphaMode::ForceOpaque);
    std::int64_t frame = 0;
    for (auto _ : state) {
        canvas.Clear();
        const Clock::time_point start = Clock::now();
        module.Render(canvas.shared(), Frames()[static_cast<std::size_t>(frame) % Frames().size()],
                      frame);
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(Clock::now() - start));
        ++frame;
        canvas.FinishFrame();
    }
    Report(state, true, Digest(canvas.pixels().data(), canvas.pixels().size()));
    module.SaveSettings();
    module.Close();
}

void SizesAndTiming(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({2, 2})
        ->Args({1280, 720})
        ->Args({1920, 1080})
        ->Iterations(kIterations)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

// Both set the module up alike (Initialize, OpenSettings with the empty
// path: LoadedModule's constructor does the same) and start from a freshly
// loaded module, so both draw the same sequence of frames.
BENCHMARK(InProcessRender)->Apply(SizesAndTiming);
BENCHMARK(IsolatedRender)->Apply(SizesAndTiming);

}  // namespace
}  // namespace morvane::host

BENCHMARK_MAIN();
