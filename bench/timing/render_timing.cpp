// A standalone timing of Render, the module's renderer against the literal
// one with the C library's sin, cos and log (the baseline) and with the
// portable functions, for targets without Google Benchmark (the 32-bit
// Windows build, run under Wine, whose C library is MinGW-w64's); it builds
// natively as well, so that both sets of figures come from the same program.
//
//     morvane_render_timing [width height]     (default 1920 1080)
//
// For each kind of music-like run of 16 frames (bench/render_frames.h) it
// renders the run with the three renderers, checks that the module leaves
// the portable literal's pixels (and counts the pixels the C-library
// literal draws differently), and prints the median time per frame of
// several interleaved repetitions and the ratios literal / module. Exit status 1 if
// the module's output differs.
#include <algorithm>
#include <chrono>
#include <cstddef>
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
constexpr int kRepetitions = 9;
constexpr double kMinimumSeconds = 0.05;  // per repetition
constexpr std::uint64_t kSeed = 0x4D6F7276616E65ull;

using Clock = std::chrono::steady_clock;

// The time per frame of one repetition: the run repeated for at least
// kMinimumSeconds.
template <typename RenderRun>
double SecondsPerFrame(RenderRun renderRun) {
    int runs = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    do {
        renderRun();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < kMinimumSeconds);
    return elapsed / (runs * kFramesPerRun);
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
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
    std::printf("Render at %dx%d, %d-frame runs, median of %d (%d-bit build)\n", width, height,
                kFramesPerRun, kRepetitions, static_cast<int>(sizeof(void*) * 8));
    std::printf("%-13s %12s %12s %10s %9s %9s %10s\n", "audio", "C-library us", "portable us",
                "module us", "C / mod", "port/mod", "differing");
    int status = 0;
    for (const Loudness loudness : kAllLoudness) {
        const std::vector<FrameData> frames =
            MusicFrames(loudness, kFramesPerRun, kSeed + static_cast<std::uint64_t>(loudness));
        FrameBufferStorage libraryBuffer(width, height);
        FrameBufferStorage portableBuffer(width, height);
        FrameBufferStorage moduleBuffer(width, height);
        const auto libraryRun = [&] {
            Scene scene = start;
            for (const FrameData& frame : frames) {
                reference::RenderFrameCLibraryMath(scene.ball, scene.camera, settings,
                                                   libraryBuffer.pixels(), width, height, width,
                                                   frame);
            }
        };
        const auto portableRun = [&] {
            Scene scene = start;
            for (const FrameData& frame : frames) {
                reference::RenderFrame(scene.ball, scene.camera, settings, portableBuffer.pixels(),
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
        // Interleaved, so that a busy spell of the machine falls on all three.
        std::vector<double> libraryTimes;
        std::vector<double> portableTimes;
        std::vector<double> moduleTimes;
        for (int r = 0; r < kRepetitions; ++r) {
            libraryTimes.push_back(SecondsPerFrame(libraryRun));
            portableTimes.push_back(SecondsPerFrame(portableRun));
            moduleTimes.push_back(SecondsPerFrame(moduleRun));
        }
        const double library = Median(libraryTimes);
        const double portable = Median(portableTimes);
        const double module = Median(moduleTimes);
        const bool same = Digest(portableBuffer) == Digest(moduleBuffer);
        std::size_t differing = 0;
        for (std::size_t k = 0;
             k < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++k) {
            differing += libraryBuffer.pixels()[k] != moduleBuffer.pixels()[k] ? 1u : 0u;
        }
        std::printf("%-13s %12.1f %12.1f %10.1f %9.2f %9.2f %10zu%s\n", Name(loudness),
                    library * 1e6, portable * 1e6, module * 1e6, library / module,
                    portable / module, differing, same ? "" : "  OUTPUT DIFFERS");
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
