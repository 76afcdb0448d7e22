// The spectrum of one channel of one frame, before and after the switch to
// kissfft.hh (bench/analysis/fft_paths.h), and a whole frame's
// FrameData as the host makes it now. Inputs: 64 windows of the demo piece,
// built once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "abi/module_abi.h"
#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "bench/analysis/fft_paths.h"

namespace morvane::bench {
namespace {

const morvane::AudioClip& Demo() {
    static const morvane::AudioClip clip = morvane::SynthesizeDemoSong();
    return clip;
}

std::vector<Samples> DemoWindows() {
    std::vector<Samples> windows(64);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const std::size_t start = 20000 + w * 11025;
        for (std::size_t i = 0; i < kWindow; ++i) {
            windows[w][i] = Demo().left[start + i];
        }
    }
    return windows;
}

template <typename Path>
void BM_ChannelSpectrum(benchmark::State& state) {
    const std::vector<Samples> windows = DemoWindows();
    Path path;
    Magnitudes out{};
    std::size_t w = 0;
    for (auto _ : state) {
        path(windows[w], out);
        benchmark::DoNotOptimize(out);
        w = (w + 1) % windows.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChannelSpectrum<LibraryFloatMagnitudes>)
    ->Name("ChannelSpectrum/library_float_baseline");
BENCHMARK(BM_ChannelSpectrum<PortableMagnitudes>)->Name("ChannelSpectrum/portable_double");

void BM_FrameData(benchmark::State& state) {
    morvane::FrameAnalyser analyser;
    FrameData data{};
    std::int64_t position = 20000;
    for (auto _ : state) {
        analyser.Analyse(Demo(), position, data);
        benchmark::DoNotOptimize(data);
        position = 20000 + (position + 735) % 800000;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameData)->Name("FrameData/host_now");

}  // namespace
}  // namespace morvane::bench
