// A standalone timing of Render, literal against the module's renderer,
// for targets without Google Benchmark (the 32-bit Windows build, run under
// Wine); it builds natively as well, so that both sets of figures come from
// the same program.
//
//     morvane_render_timing [width height]     (default 1920 1080)
//
// For quiet, loud and noisy music-like runs of 16 frames (bench/render_frames.h)
// it renders each run with both renderers, checks that they leave the same
// pixels, and prints the best time per frame of several repetitions and the
// ratio literal / module. Exit status 1 if any output differs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "bench/render_frames.h"
#include "render/frame_renderer.h"
#include "tests/support/reference_renderer.h"

namespace morvane::bench {
namespace {

constexpr int kFramesPerRun = 16;
constexpr int kRepetitions = 7;
constexpr double kMinimumSeconds = 0.05;  // per repetition
constexpr std::uint64_t kSeed = 0x4D6F7276616E65ull;

using Clock = std::chrono::steady_clock;

template <typename RenderRun>
double BestSecondsPerFrame(RenderRun renderRun) {
    double best = 1e30;
    for (int r = 0; r < kRepetitions; ++r) {
        int runs = 0;
        const Clock::time_point start = Clock::now();
        double elapsed = 0.0;
        do {
            renderRun();
            ++runs;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < kMinimumSeconds);
        best = std::min(best, elapsed / (runs * kFramesPerRun));
    }
    return best;
}

int Main(int argc, char** argv) {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    if (argc == 3) {
        width = static_cast<std::int32_t>(std::strtol(argv[1], nullptr, 10));
        height = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
    }
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: morvane_render_timing [width height]\n");
        return 2;
    }
    const Settings settings = kDefaultSettings;
    const Scene start = OpenedScene();
    std::printf("Render at %dx%d, %d-frame runs, best of %d (%d-bit build)\n", width, height,
                kFramesPerRun, kRepetitions, static_cast<int>(sizeof(void*) * 8));
    std::printf("%-6s %12s %12s %8s\n", "audio", "literal us", "module us", "ratio");
    int status = 0;
    for (const Loudness loudness : {Loudness::kQuiet, Loudness::kLoud, Loudness::kNoisy}) {
        const std::vector<FrameData> frames =
            MusicFrames(loudness, kFramesPerRun, kSeed + static_cast<std::uint64_t>(loudness));
        FrameBufferStorage literalBuffer(width, height);
        FrameBufferStorage moduleBuffer(width, height);
        const auto literalRun = [&] {
            Scene scene = start;
            for (const FrameData& frame : frames) {
                reference::RenderFrame(scene.ball, scene.camera, settings, literalBuffer.pixels(),
                                       width, height, width, frame);
            }
        };
        const auto moduleRun = [&] {
            Scene scene = start;
            for (const FrameData& frame : frames) {
                RenderFrame(scene.ball, scene.camera, settings, moduleBuffer.pixels(), width,
                            height, width, frame);
            }
        };
        const double literal = BestSecondsPerFrame(literalRun);
        const double module = BestSecondsPerFrame(moduleRun);
        const bool same = Digest(literalBuffer) == Digest(moduleBuffer);
        std::printf("%-6s %12.1f %12.1f %8.2f%s\n", Name(loudness), literal * 1e6, module * 1e6,
                    literal / module, same ? "" : "  OUTPUT DIFFERS");
        if (!same) {
            status = 1;
        }
    }
    return status;
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) {
    return morvane::bench::Main(argc, argv);
}
