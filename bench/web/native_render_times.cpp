// The native half of bench/web/render_in_browser.mjs: Render of a loaded
// Morvane.svp over the frames of the demo piece, as the page's benchmark
// renders them in morvane.wasm (frame n of a 60 fps run, a fresh module,
// default settings, the buffer cleared once, every frame rendered once
// untimed and then timed).
//
//     native_render_times MODULE WIDTH HEIGHT FRAMES
//
// Prints one JSON object: the mean milliseconds per Render over all frames,
// from one clock reading around all the calls, as the page measures. What a
// frame drew stays in the buffer, which costs Render nothing: it never
// reads a pixel.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "abi/module_abi.h"
#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "host/loader/module_loader.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: native_render_times MODULE WIDTH HEIGHT FRAMES\n");
        return 2;
    }
    try {
        const int width = std::atoi(argv[2]);
        const int height = std::atoi(argv[3]);
        const int frames = std::atoi(argv[4]);
        morvane::host::LoadedModule module(argv[1], std::nullopt);
        const morvane::AudioClip demo = morvane::SynthesizeDemoSong();
        morvane::FrameAnalyser analyser;
        std::vector<FrameData> data(static_cast<std::size_t>(frames));
        for (int n = 0; n < frames; ++n) {
            analyser.Analyse(demo, morvane::FramePosition(n % 1200, 60.0, demo.sampleRate),
                             data[static_cast<std::size_t>(n)]);
        }
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                          static_cast<std::size_t>(height));
        const FrameBuffer target{pixels.data(), width, height, width};
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        const auto renderAll = [&] {
            for (const FrameData& frameData : data) {
                module.Render(target, frameData);
            }
        };
        renderAll();  // untimed, as the page renders them once before timing
        const auto start = std::chrono::steady_clock::now();
        renderAll();
        const std::chrono::steady_clock::duration total = std::chrono::steady_clock::now() - start;
        std::printf("{\"meanMs\": %.6f}\n",
                    std::chrono::duration<double, std::milli>(total).count() / frames);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "native_render_times: %s\n", error.what());
        return 1;
    }
    return 0;
}
