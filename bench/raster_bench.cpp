// DrawLine on frame-like line sets in a 1920x1080 buffer, each set drawn by
//   Fast            morvane::DrawLine (exact stepper, steps outside skipped),
//   Literal         the step-by-step rule, two 64-bit divisions per step,
//   LongAxisWindow  the literal stepping rule on the steps inside along the long axis,
//   Floor           plain stores of the same pixels at precomputed offsets.
// Time per iteration is the time per line set. Every benchmark ends by
// comparing a digest of its buffer with that of the literal stepping rule.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "numeric/truncate.h"
#include "render/raster.h"
#include "tests/support/reference_raster.h"

namespace morvane::bench {
namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::uint32_t kInk = 0x00FFC040u;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Line {
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t x1;
    std::int32_t y1;
};

class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    std::int32_t Uniform(std::int64_t lo, std::int64_t hi) {
        const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(engine_() % span));
    }
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  private:
    std::mt19937_64 engine_;
};

// A ball's lattice as the frame draws it: 10 meridians of 10 segments and
// 8 closed parallels of 10 segments, a few hundred pixels across.
std::vector<Line> LatticeLines() {
    constexpr double kPi = 3.14159265359;
    std::int32_t px[10][11];
    std::int32_t py[10][11];
    for (int m = 0; m < 10; ++m) {
        for (int r = 0; r <= 10; ++r) {
            const double u = m * 0.2 * kPi + 0.3;
            const double lat = (r * 0.2 - 1.0) * kPi / 2;
            px[m][r] = TruncateToInt32(960.0 + 430.0 * std::cos(lat) * std::cos(u));
            py[m][r] =
                TruncateToInt32(540.0 + 220.0 * std::sin(lat) + 90.0 * std::cos(lat) * std::sin(u));
        }
    }
    std::vector<Line> lines;
    for (int m = 0; m < 10; ++m) {
        for (int r = 0; r < 10; ++r) {
            lines.push_back({px[m][r], py[m][r], px[m][r + 1], py[m][r + 1]});
        }
    }
    for (int r = 1; r <= 8; ++r) {
        for (int m = 0; m < 10; ++m) {
            const int next = (m + 1) % 10;
            lines.push_back({px[m][r], py[m][r], px[next][r], py[next][r]});
        }
    }
    return lines;
}

// Two curves of 511 segments, each 3 to 10 pixels long, wandering over the
// middle of the buffer.
std::vector<Line> CurveSegments() {
    Random random(0xC0FFEE01u);
    std::vector<Line> lines;
    for (int curve = 0; curve < 2; ++curve) {
        double heading = curve * 2.0;
        std::int32_t x = 900 + curve * 100;
        std::int32_t y = 540;
        for (int k = 0; k < 511; ++k) {
            heading += (random.Unit() - 0.5) * 0.8;
            const double length = 3.0 + 7.0 * random.Unit();
            std::int32_t nx = x + TruncateToInt32(length * std::cos(heading));
            std::int32_t ny = y + TruncateToInt32(length * std::sin(heading));
            if (nx < 400 || nx > 1520 || ny < 200 || ny > 880) {
                heading += 3.14159265359;
                nx = x;
                ny = y + (ny > y ? -5 : 5);
            }
            lines.push_back({x, y, nx, ny});
            x = nx;
            y = ny;
        }
    }
    return lines;
}

// Lines from beyond one edge to beyond the opposite edge.
std::vector<Line> CrossingLines() {
    Random random(0xC0FFEE02u);
    std::vector<Line> lines;
    for (int k = 0; k < 100; ++k) {
        lines.push_back({random.Uniform(-500, -1), random.Uniform(-200, kHeight + 200),
                         random.Uniform(kWidth, kWidth + 500),
                         random.Uniform(-200, kHeight + 200)});
        lines.push_back({random.Uniform(-200, kWidth + 200), random.Uniform(-500, -1),
                         random.Uniform(-200, kWidth + 200),
                         random.Uniform(kHeight, kHeight + 500)});
    }
    return lines;
}

// Ends tens of thousands of pixels out; some lines cross, most miss.
std::vector<Line> FarOutsideEnds() {
    Random random(0xC0FFEE03u);
    std::vector<Line> lines;
    lines.reserve(200);
    for (int k = 0; k < 200; ++k) {
        lines.push_back({random.Uniform(-20000, 20000), random.Uniform(-20000, 20000),
                         random.Uniform(-20000, 20000), random.Uniform(-20000, 20000)});
    }
    return lines;
}

// Ends at the limits of the 32-bit range, every line crossing the buffer:
// 2^32 steps each for the literal stepping rule, which is therefore left out.
std::vector<Line> FullRangeLines() {
    return {{kMin, 5, kMax, 7},    {kMax, 900, kMin, 100},   {600, kMin, 700, kMax},
            {1900, kMax, 3, kMin}, {kMin, kMin, kMax, kMax}, {kMin, kMax, kMax, kMin},
            {kMin, 540, 960, 540}, {960, kMax, 960, 540}};
}

struct LineSet {
    std::vector<Line> lines;
    bool literalAffordable;
    std::vector<std::ptrdiff_t> offsets;  // every pixel written, line by line
    std::uint64_t oracleDigest;
};

LineSet Build(std::vector<Line> lines, bool literalAffordable) {
    LineSet set{std::move(lines), literalAffordable, {}, 0};
    FrameBufferStorage buffer(kWidth, kHeight);
    for (const Line& l : set.lines) {
        if (literalAffordable) {
            reference::DrawLine(buffer.pixels(), kWidth, kHeight, kWidth, l.x0, l.y0, l.x1, l.y1,
                                kInk);
        } else {
            // Equal to the literal stepping rule at any length (tested in the suite).
            reference::DrawLineLongAxisWindow(buffer.pixels(), kWidth, kHeight, kWidth, l.x0, l.y0,
                                              l.x1, l.y1, kInk);
        }
        AppendLiteralLineOffsets(l.x0, l.y0, l.x1, l.y1, kWidth, kHeight, set.offsets);
    }
    set.oracleDigest = Digest(buffer);
    return set;
}

enum class SetId { kLattice, kCurves, kCrossing, kFarOutside, kFullRange };

const LineSet& Set(SetId id) {
    static const LineSet lattice = Build(LatticeLines(), true);
    static const LineSet curves = Build(CurveSegments(), true);
    static const LineSet crossing = Build(CrossingLines(), true);
    static const LineSet farOutside = Build(FarOutsideEnds(), true);
    static const LineSet fullRange = Build(FullRangeLines(), false);
    switch (id) {
        case SetId::kLattice:
            return lattice;
        case SetId::kCurves:
            return curves;
        case SetId::kCrossing:
            return crossing;
        case SetId::kFarOutside:
            return farOutside;
        case SetId::kFullRange:
            break;
    }
    return fullRange;
}

enum class Variant { kFast, kLiteral, kLongAxisWindow, kFloor };

void BM_DrawLine(benchmark::State& state, SetId id, Variant variant) {
    const LineSet& set = Set(id);
    FrameBufferStorage buffer(kWidth, kHeight);
    std::uint32_t* pixels = buffer.pixels();
    for (auto _ : state) {
        switch (variant) {
            case Variant::kFast:
                for (const Line& l : set.lines) {
                    DrawLine(pixels, kWidth, kHeight, kWidth, l.x0, l.y0, l.x1, l.y1, kInk);
                }
                break;
            case Variant::kLiteral:
                for (const Line& l : set.lines) {
                    reference::DrawLine(pixels, kWidth, kHeight, kWidth, l.x0, l.y0, l.x1, l.y1,
                                        kInk);
                }
                break;
            case Variant::kLongAxisWindow:
                for (const Line& l : set.lines) {
                    reference::DrawLineLongAxisWindow(pixels, kWidth, kHeight, kWidth, l.x0, l.y0,
                                                      l.x1, l.y1, kInk);
                }
                break;
            case Variant::kFloor:
                for (const std::ptrdiff_t offset : set.offsets) {
                    pixels[offset] = kInk;
                }
                break;
        }
        benchmark::ClobberMemory();
    }
    if (Digest(buffer) != set.oracleDigest) {
        state.SkipWithError("output differs from the literal stepping rule");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set.lines.size()));
    state.counters["pixels"] = static_cast<double>(set.offsets.size());
}

#define MORVANE_LINE_SET_BENCHMARKS(name, id)                                            \
    BENCHMARK_CAPTURE(BM_DrawLine, name##_Fast, id, Variant::kFast);                     \
    BENCHMARK_CAPTURE(BM_DrawLine, name##_LongAxisWindow, id, Variant::kLongAxisWindow); \
    BENCHMARK_CAPTURE(BM_DrawLine, name##_Floor, id, Variant::kFloor)

MORVANE_LINE_SET_BENCHMARKS(Lattice, SetId::kLattice);
BENCHMARK_CAPTURE(BM_DrawLine, Lattice_Literal, SetId::kLattice, Variant::kLiteral);
MORVANE_LINE_SET_BENCHMARKS(CurveSegments, SetId::kCurves);
BENCHMARK_CAPTURE(BM_DrawLine, CurveSegments_Literal, SetId::kCurves, Variant::kLiteral);
MORVANE_LINE_SET_BENCHMARKS(Crossing, SetId::kCrossing);
BENCHMARK_CAPTURE(BM_DrawLine, Crossing_Literal, SetId::kCrossing, Variant::kLiteral);
MORVANE_LINE_SET_BENCHMARKS(FarOutside, SetId::kFarOutside);
BENCHMARK_CAPTURE(BM_DrawLine, FarOutside_Literal, SetId::kFarOutside, Variant::kLiteral);
MORVANE_LINE_SET_BENCHMARKS(FullRange, SetId::kFullRange);

}  // namespace
}  // namespace morvane::bench
