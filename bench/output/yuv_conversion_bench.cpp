// Converting one frame of canvas words to the Y'CbCr planes of the pipe, at
// 1280x720 and 1920x1080:
//   Plain        what one writes first: each pixel's BT.709 value in double
//                precision with the C library's rounding, 2x2 averages for
//                the chroma;
//   Libyuv601    libyuv's ARGBToI420, the host's conversion before: SIMD,
//                but BT.601 only, the wrong matrix for HD (the speed floor);
//   Converter    the host's YuvConverter (fixed-point integers, vectorised),
//                BT.709, 4:2:0 and 4:4:4, in each form of its row stages
//                this processor runs (portable, avx2, avx512; the host runs
//                the last).
// Time per iteration is the time per frame. Each benchmark reports, as the
// counter "off", how many of its luma samples differ by more than 1 from
// Plain's (the chroma filters differ by design: Plain and libyuv average
// 2x2 blocks, the converter filters bilinearly around the left column of
// each pair).
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/output/yuv_converter.h"

namespace morvane::bench {
namespace {

using host::AlphaPlane;
using host::Chroma;
using host::FrameSize;
using host::YuvConverter;
using host::YuvMatrix;

// A frame like the module's: black, with a few thousand one-pixel strokes
// in its three colours, from a fixed seed.
std::vector<std::uint32_t> Frame(FrameSize size) {
    std::vector<std::uint32_t> pixels(
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0xFF000000u);
    constexpr std::uint32_t kInks[] = {0xFF505050u, 0xFF00C0FFu, 0xFFFFC000u};
    std::mt19937 random(12345);
    for (int stroke = 0; stroke < 4000; ++stroke) {
        const std::uint32_t ink = kInks[stroke % 3];
        auto at = random() % pixels.size();
        for (int step = 0; step < 40 && at < pixels.size(); ++step) {
            pixels[at] = ink;
            at += static_cast<std::size_t>(size.width) + random() % 3 - 1;
        }
    }
    return pixels;
}

// Plain BT.709: Y for every pixel, Cb and Cr from the mean of each 2x2 block.
std::vector<std::uint8_t> Plain(const std::vector<std::uint32_t>& pixels, FrameSize size) {
    const auto width = static_cast<std::size_t>(size.width);
    const auto height = static_cast<std::size_t>(size.height);
    std::vector<std::uint8_t> planes(width * height * 3 / 2);
    const auto channel = [](std::uint32_t p, int shift) { return ((p >> shift) & 0xFFu) / 255.0; };
    const auto luma = [&](std::uint32_t p) {
        return 0.2126 * channel(p, 16) + 0.7152 * channel(p, 8) + 0.0722 * channel(p, 0);
    };
    for (std::size_t i = 0; i < width * height; ++i) {
        planes[i] = static_cast<std::uint8_t>(std::lround(16 + 219 * luma(pixels[i])));
    }
    std::uint8_t* cb = planes.data() + width * height;
    std::uint8_t* cr = cb + width * height / 4;
    for (std::size_t y = 0; y < height; y += 2) {
        for (std::size_t x = 0; x < width; x += 2) {
            double b = 0;
            double r = 0;
            double l = 0;
            for (const std::size_t i :
                 {x + y * width, x + 1 + y * width, x + (y + 1) * width, x + 1 + (y + 1) * width}) {
                b += channel(pixels[i], 0) / 4;
                r += channel(pixels[i], 16) / 4;
                l += luma(pixels[i]) / 4;
            }
            const std::size_t c = x / 2 + y / 2 * (width / 2);
            cb[c] = static_cast<std::uint8_t>(std::lround(128 + 224 * (b - l) / 1.8556));
            cr[c] = static_cast<std::uint8_t>(std::lround(128 + 224 * (r - l) / 1.5748));
        }
    }
    return planes;
}

// Luma samples that differ from Plain's by more than 1.
double Off(std::span<const std::uint8_t> planes, const std::vector<std::uint8_t>& plain,
           FrameSize size) {
    const std::size_t luma =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    std::size_t off = 0;
    for (std::size_t i = 0; i < luma; ++i) {
        off += std::abs(planes[i] - plain[i]) > 1 ? 1u : 0u;
    }
    return static_cast<double>(off);
}

FrameSize SizeOf(const benchmark::State& state) {
    return {static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1))};
}

void BM_Plain(benchmark::State& state) {
    const FrameSize size = SizeOf(state);
    const std::vector<std::uint32_t> pixels = Frame(size);
    std::vector<std::uint8_t> planes;
    for (auto _ : state) {
        planes = Plain(pixels, size);
        benchmark::DoNotOptimize(planes.data());
    }
    state.counters["off"] = 0;
}

void BM_Libyuv601(benchmark::State& state) {
    const FrameSize size = SizeOf(state);
    const std::vector<std::uint32_t> pixels = Frame(size);
    const auto luma = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    std::vector<std::uint8_t> planes(luma * 3 / 2);
    for (auto _ : state) {
        libyuv::ARGBToI420(reinterpret_cast<const std::uint8_t*>(pixels.data()), size.width * 4,
                           planes.data(), size.width, planes.data() + luma, size.width / 2,
                           planes.data() + luma * 5 / 4, size.width / 2, size.width, size.height);
        benchmark::DoNotOptimize(planes.data());
    }
    state.counters["off"] = Off(planes, Plain(pixels, size), size);
}

void Converter(benchmark::State& state, Chroma chroma, const host::RowKernels& rows) {
    const FrameSize size = SizeOf(state);
    const std::vector<std::uint32_t> pixels = Frame(size);
    YuvConverter converter(size, YuvMatrix::Bt709, chroma, AlphaPlane::Dropped, rows);
    std::span<const std::uint8_t> planes;
    for (auto _ : state) {
        planes = converter.Convert(pixels);
        benchmark::DoNotOptimize(planes.data());
    }
    state.counters["off"] = Off(planes, Plain(pixels, size), size);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Plain)->Apply(Sizes);
BENCHMARK(BM_Libyuv601)->Apply(Sizes);

// One benchmark per chroma and form: BM_Converter420/avx2/1920/1080.
const bool kConvertersRegistered = [] {
    for (const Chroma chroma : host::kChromas) {
        for (const host::RowKernels* rows : host::RunnableRowKernels()) {
            const std::string name = std::string("BM_Converter") +
                                     (chroma == Chroma::Half ? "420/" : "444/") + rows->name;
            benchmark::RegisterBenchmark(name.c_str(), [chroma, rows](benchmark::State& state) {
                Converter(state, chroma, *rows);
            })->Apply(Sizes);
        }
    }
    return true;
}();

}  // namespace
}  // namespace morvane::bench
