// The cost of the line walk itself, per pixel, apart from the cost of
// memory: random lines wholly inside a 96x80 buffer (30 KB, held in the
// core's L1 cache), so that the stores are cheap and what remains is the
// walk's own work.
//
// LineWalk/<variant>, with the counter "per_pixel":
//   FrameLines  the frame's lines (render/frame_lines.h): the shortcut for
//               lines inside the buffer into the one line walk;
//   DrawLine    DrawLine, with its clipping arithmetic;
//   Stores      bare stores of the same pixels at precomputed offsets, in
//               the same order: the floor.
// 20000 lines of 0 to 90 steps in every direction, too many for a branch
// predictor to learn; every variant's buffer is checked against the
// literal stepping rule's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "render/frame_lines.h"
#include "render/raster.h"
#include "tests/support/reference_raster.h"

namespace morvane::bench {
namespace {

constexpr std::int32_t kWidth = 96;
constexpr std::int32_t kHeight = 80;
constexpr int kLines = 20000;

struct Line {
    std::int32_t x0, y0, x1, y1;
    std::uint32_t colour;
};

struct LineSet {
    std::vector<Line> lines;
    std::vector<std::uint32_t> offsets;
    std::uint64_t oracleDigest = 0;
};

const LineSet& Lines() {
    static const LineSet set = [] {
        LineSet s;
        std::mt19937_64 engine(0x57A1C0DEu);
        const auto uniform = [&engine](std::int32_t lo, std::int32_t hi) {
            return lo +
                   static_cast<std::int32_t>(engine() % static_cast<std::uint64_t>(hi - lo + 1));
        };
        FrameBufferStorage oracle(kWidth, kHeight);
        while (s.lines.size() < static_cast<std::size_t>(kLines)) {
            const std::int32_t x0 = uniform(0, kWidth - 1);
            const std::int32_t y0 = uniform(0, kHeight - 1);
            const std::int32_t x1 = x0 + uniform(-90, 90);
            const std::int32_t y1 = y0 + uniform(-90, 90);
            if (x1 < 0 || x1 >= kWidth || y1 < 0 || y1 >= kHeight) {
                continue;
            }
            const Line line{x0, y0, x1, y1, static_cast<std::uint32_t>(engine())};
            s.lines.push_back(line);
            reference::DrawLine(oracle.pixels(), kWidth, kHeight, kWidth, x0, y0, x1, y1,
                                line.colour);
            AppendLiteralLineOffsets(x0, y0, x1, y1, kWidth, kHeight, s.offsets);
        }
        s.oracleDigest = Digest(oracle);
        return s;
    }();
    return set;
}

enum class Variant { kFrameLines, kDrawLine, kStores };

void BM_LineWalk(benchmark::State& state, Variant variant) {
    const LineSet& set = Lines();
    FrameBufferStorage buffer(kWidth, kHeight);
    std::uint32_t* pixels = buffer.pixels();
    const FrameLines frameLines(pixels, kWidth, kHeight, kWidth);
    for (auto _ : state) {
        switch (variant) {
            case Variant::kFrameLines:
                for (const Line& l : set.lines) {
                    frameLines(l.x0, l.y0, l.x1, l.y1, l.colour);
                }
                break;
            case Variant::kDrawLine:
                for (const Line& l : set.lines) {
                    DrawLine(pixels, kWidth, kHeight, kWidth, l.x0, l.y0, l.x1, l.y1, l.colour);
                }
                break;
            case Variant::kStores: {
                const std::uint32_t* offset = set.offsets.data();
                for (const Line& l : set.lines) {
                    const std::size_t count = static_cast<std::size_t>(
                        std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1);
                    for (std::size_t k = 0; k < count; ++k) {
                        pixels[*offset++] = l.colour;
                    }
                }
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    if (Digest(buffer) != set.oracleDigest) {
        state.SkipWithError("output differs from the literal stepping rule");
    }
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(set.offsets.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_LineWalk, FrameLines, Variant::kFrameLines);
BENCHMARK_CAPTURE(BM_LineWalk, DrawLine, Variant::kDrawLine);
BENCHMARK_CAPTURE(BM_LineWalk, Stores, Variant::kStores);

}  // namespace
}  // namespace morvane::bench
