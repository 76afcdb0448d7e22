// Render on music-like frame sequences, and the host's per-frame clearing.
//
// Render/<size>/<audio>/<variant> draws a run of 16 consecutive frames
// (the ball turning from frame to frame) into one buffer; the time per
// frame is the counter "per_frame". Variants:
//   Module            the module's renderer (render/frame_renderer.h);
//   ModuleViaDrawLine the same with every line drawn by DrawLine (no
//                     shortcut for lines inside the buffer);
//   Literal           the literal renderer (tests/support/reference_renderer.h):
//                     every point's trigonometry afresh, two divisions per
//                     line step;
//   Floor             the same pixels stored at precomputed addresses, plus
//                     the trigonometry no renderer can avoid: the ball's
//                     turn, the swelling's logarithm, and the sine and
//                     cosine of each distinct latitude of each curve.
// The worst cases are the loud run with DrawRatio 4294967295 and the run of
// the scene as loaded (before any OpenSettings, the eye inside the ball).
//
// A run writes the same pixels in the same order every time it starts from
// the same ball, so after any number of iterations the buffer holds what one
// run of the literal renderer leaves; every benchmark compares its digest.
//
// HostClear/* and HostTrack/* measure what the host spends on a frame
// besides Render: clearing the whole buffer, or only what the last frame
// drew (its bounding box, or each row's drawn span), finding that out, and
// doing both during the pass over the frame that the host makes anyway.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_support.h"
#include "bench/render_frames.h"
#include "numeric/portable_math.h"
#include "render/frame_points.h"
#include "render/frame_renderer.h"
#include "render/frame_tables.h"
#include "render/raster.h"
#include "tests/support/reference_raster.h"
#include "tests/support/reference_renderer.h"

namespace morvane::bench {
namespace {

constexpr int kFramesPerRun = 16;
constexpr std::uint64_t kSeed = 0x4D6F7276616E65ull;

enum class Worst { kNone, kDrawRatioMax, kBeforeOpenSettings };

// One line of a frame, as the renderer asked for it.
struct LineCall {
    std::int32_t x0, y0, x1, y1;
    std::uint32_t colour;
};

std::vector<LineCall>* recordedLines = nullptr;

void RecordLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::uint32_t colour) {
    recordedLines->push_back({x0, y0, x1, y1, colour});
    reference::DrawLineLongAxisWindow(pixels, width, height, pitch, x0, y0, x1, y1, colour);
}

// What the floor does for one frame besides storing pixels.
struct FloorFrame {
    double dL;
    double dR;
    std::size_t firstLatitude;  // into Run::latitudes
    std::size_t latitudeCount;
    std::size_t firstSegment;  // into Run::segments
    std::size_t segmentCount;
};

struct Segment {
    std::uint32_t colour;
    std::size_t count;  // consecutive offsets written in this colour
};

struct Run {
    std::int32_t width;
    std::int32_t height;
    Settings settings;
    Scene start;
    std::vector<FrameData> frames;
    std::uint64_t oracleDigest = 0;
    // The floor's input.
    std::vector<std::uint32_t> offsets;
    std::vector<Segment> segments;
    std::vector<double> latitudes;
    std::vector<FloorFrame> floorFrames;
};

// The band sum of one spectrum channel times 0.01, as the frame turns the
// ball by it.
double BandTurn(const std::uint8_t* spectrum) {
    std::int32_t sum = 0;
    for (const int start : {32, 64, 128}) {
        for (int k = start; k < start + start / 2; ++k) {
            sum += spectrum[k];
        }
    }
    return static_cast<double>(sum) * 0.01;
}

// The distinct latitudes of one curve in one frame.
void AppendLatitudes(const std::uint8_t* waveform, double t, bool left,
                     std::vector<double>& latitudes) {
    bool seen[256] = {};
    for (int i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
        const std::uint8_t b = waveform[i];
        if (seen[b]) {
            continue;
        }
        seen[b] = true;
        const double displacement = TheFrameTables().displacement[b];
        const double v = left ? t + displacement : displacement - t;
        latitudes.push_back(Ellipsoid::Latitude(v));
    }
}

std::unique_ptr<Run> BuildRun(std::int32_t width, std::int32_t height, Loudness loudness,
                              Worst worst) {
    auto run = std::make_unique<Run>();
    run->width = width;
    run->height = height;
    run->settings = worst == Worst::kDrawRatioMax ? kHugeScaleSettings : kDefaultSettings;
    run->start = worst == Worst::kBeforeOpenSettings ? LoadedScene() : OpenedScene();
    run->frames =
        MusicFrames(loudness, kFramesPerRun, kSeed + static_cast<std::uint64_t>(loudness));

    // The oracle: the literal renderer, lines drawn literally where that is
    // affordable (points billions of pixels away make 2^32-step lines; the
    // long-axis window writes the same pixels).
    FrameBufferStorage oracle(width, height);
    Scene scene = run->start;
    const DrawLineFunction literalLine =
        worst == Worst::kNone ? reference::DrawLine : reference::DrawLineLongAxisWindow;
    for (const FrameData& frame : run->frames) {
        reference::RenderFrame(scene.ball, scene.camera, run->settings, oracle.pixels(), width,
                               height, width, frame, literalLine);
    }
    run->oracleDigest = Digest(oracle);

    // The floor's stores and trigonometry, frame by frame.
    scene = run->start;
    FrameBufferStorage scratch(width, height);
    for (const FrameData& frame : run->frames) {
        std::vector<LineCall> lines;
        recordedLines = &lines;
        reference::RenderFrame(scene.ball, scene.camera, run->settings, scratch.pixels(), width,
                               height, width, frame, RecordLine);
        recordedLines = nullptr;
        FloorFrame floor{};
        floor.dL = BandTurn(frame.Spectrum[0]) - 2.0;
        floor.dR = BandTurn(frame.Spectrum[1]) - 1.2;
        floor.firstLatitude = run->latitudes.size();
        const double t = TimePhase(frame);
        AppendLatitudes(frame.Waveform[0], t, true, run->latitudes);
        AppendLatitudes(frame.Waveform[1], t, false, run->latitudes);
        floor.latitudeCount = run->latitudes.size() - floor.firstLatitude;
        floor.firstSegment = run->segments.size();
        for (const LineCall& l : lines) {
            const std::size_t written = run->offsets.size();
            AppendLiteralLineOffsets(l.x0, l.y0, l.x1, l.y1, width, height, run->offsets);
            const std::size_t added = run->offsets.size() - written;
            if (added == 0) {
                continue;
            }
            if (run->segments.size() > floor.firstSegment &&
                run->segments.back().colour == l.colour) {
                run->segments.back().count += added;
            } else {
                run->segments.push_back({l.colour, added});
            }
        }
        floor.segmentCount = run->segments.size() - floor.firstSegment;
        run->floorFrames.push_back(floor);
    }
    return run;
}

const Run& GetRun(std::int32_t width, std::int32_t height, Loudness loudness, Worst worst) {
    static std::map<std::tuple<std::int32_t, std::int32_t, Loudness, Worst>, std::unique_ptr<Run>>
        runs;
    auto& slot = runs[{width, height, loudness, worst}];
    if (!slot) {
        slot = BuildRun(width, height, loudness, worst);
    }
    return *slot;
}

enum class Variant { kModule, kModuleViaDrawLine, kLiteral, kFloor };

// Rotate, the logarithm and the latitudes' sines and cosines of one frame:
// the trigonometry every renderer must do.
double UnavoidableTrigonometry(Ellipsoid& ball, const Run& run, const FloorFrame& f) {
    double sink = 0.0;
    ball.Rotate(0.0, f.dL, f.dR);
    if (run.settings.StrechBall != 0) {
        sink += NaturalLog((f.dL + f.dR) + 6.2);
    }
    for (std::size_t k = 0; k < f.latitudeCount; ++k) {
        const double latitude = run.latitudes[f.firstLatitude + k];
        sink += Sine(latitude) + Cosine(latitude);
    }
    return sink;
}

void BM_Render(benchmark::State& state, std::int32_t width, std::int32_t height, Loudness loudness,
               Worst worst, Variant variant) {
    const Run& run = GetRun(width, height, loudness, worst);
    FrameBufferStorage buffer(width, height);
    std::uint32_t* pixels = buffer.pixels();
    for (auto _ : state) {
        Scene scene = run.start;
        switch (variant) {
            case Variant::kModule:
                for (const FrameData& frame : run.frames) {
                    RenderFrame(scene.ball, scene.camera, run.settings, pixels, width, height,
                                width, frame);
                }
                break;
            case Variant::kModuleViaDrawLine:
                for (const FrameData& frame : run.frames) {
                    RenderFrame(scene.ball, scene.camera, run.settings, pixels, width, height,
                                width, frame, DrawLine);
                }
                break;
            case Variant::kLiteral:
                for (const FrameData& frame : run.frames) {
                    reference::RenderFrame(scene.ball, scene.camera, run.settings, pixels, width,
                                           height, width, frame);
                }
                break;
            case Variant::kFloor: {
                const std::uint32_t* offset = run.offsets.data();
                for (const FloorFrame& f : run.floorFrames) {
                    benchmark::DoNotOptimize(UnavoidableTrigonometry(scene.ball, run, f));
                    for (std::size_t s = 0; s < f.segmentCount; ++s) {
                        const Segment& segment = run.segments[f.firstSegment + s];
                        for (std::size_t k = 0; k < segment.count; ++k) {
                            pixels[*offset++] = segment.colour;
                        }
                    }
                }
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    if (Digest(buffer) != run.oracleDigest) {
        state.SkipWithError("output differs from the literal renderer's");
    }
    state.counters["per_frame"] = benchmark::Counter(
        kFramesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pixels"] =
        static_cast<double>(run.offsets.size()) / static_cast<double>(kFramesPerRun);
}

struct Size {
    std::int32_t width;
    std::int32_t height;
};

constexpr Size kSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
constexpr Loudness kLoudness[] = {Loudness::kQuiet, Loudness::kLoud, Loudness::kNoisy};

std::string SizeName(Size s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// ---------------------------------------------------------------------------
// The host's clearing.

// The host's side: each row's drawn span, at the granularity of blocks of
// 16 words (64 bytes, one cache line), is what a host can note while it
// reads the frame anyway (to show or encode it); it then needs to clear only
// those spans before the next Render, since the module writes only the
// pixels of its lines.
constexpr std::int32_t kBlockWords = 16;

// True when a block of 16 words holds anything but the background. The
// fixed trip count lets the compiler use vector instructions.
inline bool BlockDrawn(const std::uint32_t* block, std::uint32_t background) {
    std::uint32_t differs = 0;
    for (std::int32_t k = 0; k < kBlockWords; ++k) {
        differs |= block[k] ^ background;
    }
    return differs != 0;
}

struct Span {
    std::int32_t first;  // first word of the first drawn block
    std::int32_t end;    // one past the last word of the last drawn block
    bool operator==(const Span&) const = default;
};

// The drawn span of a row whose width is a multiple of 16: blocks are read
// from the left up to the first drawn one and from the right down to the
// last, so the middle of a drawn row is never read.
inline Span RowSpan(const std::uint32_t* row, std::int32_t width, std::uint32_t background) {
    std::int32_t first = 0;
    while (first < width && !BlockDrawn(row + first, background)) {
        first += kBlockWords;
    }
    std::int32_t end = width;
    while (end > first && !BlockDrawn(row + end - kBlockWords, background)) {
        end -= kBlockWords;
    }
    return first < end ? Span{first, end} : Span{0, 0};
}

void ScanSpans(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
               std::uint32_t background, std::vector<Span>& spans) {
    for (std::int32_t y = 0; y < height; ++y) {
        spans[static_cast<std::size_t>(y)] =
            RowSpan(pixels + static_cast<std::ptrdiff_t>(y) * width, width, background);
    }
}

// One frame of the given audio drawn over a background of 0, with its rows'
// drawn spans and their bounding box.
struct DrawnFrame {
    std::vector<std::uint32_t> pixels;
    std::vector<Span> spans;
    std::int32_t boxLeft = 0, boxRight = 0, boxTop = 0, boxBottom = 0;  // words and rows
};

const DrawnFrame& GetDrawnFrame(std::int32_t width, std::int32_t height, Loudness loudness) {
    static std::map<std::tuple<std::int32_t, std::int32_t, Loudness>, std::unique_ptr<DrawnFrame>>
        frames;
    auto& slot = frames[{width, height, loudness}];
    if (!slot) {
        slot = std::make_unique<DrawnFrame>();
        DrawnFrame& d = *slot;
        d.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
        Scene scene = OpenedScene();
        const std::vector<FrameData> data =
            MusicFrames(loudness, 1, kSeed + static_cast<std::uint64_t>(loudness));
        RenderFrame(scene.ball, scene.camera, kDefaultSettings, d.pixels.data(), width, height,
                    width, data[0]);
        d.spans.resize(static_cast<std::size_t>(height));
        ScanSpans(d.pixels.data(), width, height, 0u, d.spans);
        d.boxLeft = width;
        d.boxTop = height;
        for (std::int32_t y = 0; y < height; ++y) {
            const Span span = d.spans[static_cast<std::size_t>(y)];
            if (span.first < span.end) {
                d.boxLeft = std::min(d.boxLeft, span.first);
                d.boxRight = std::max(d.boxRight, span.end);
                d.boxTop = std::min(d.boxTop, y);
                d.boxBottom = y + 1;
            }
        }
    }
    return *slot;
}

// The host's own pass over a row, here what a host that encodes or shows
// RGBA does: swap the red and blue bytes of every pixel.
inline void ConvertRow(const std::uint32_t* row, std::int32_t width, std::uint32_t* out) {
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        out[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
}

enum class Clear {
    kFill,
    kMemset,
    kBoundingBox,
    kRowSpans,
    kScan,
    kConvert,
    kConvertAndClear,
    kConvertScanAndClear
};

void BM_Host(benchmark::State& state, std::int32_t width, std::int32_t height, Loudness loudness,
             Clear clear) {
    const DrawnFrame& drawn = GetDrawnFrame(width, height, loudness);
    std::vector<std::uint32_t> buffer = drawn.pixels;
    std::vector<std::uint32_t> copy(buffer.size(), 1u);
    std::vector<Span> found(static_cast<std::size_t>(height));
    const std::size_t rowWords = static_cast<std::size_t>(width);
    for (auto _ : state) {
        switch (clear) {
            case Clear::kFill:
                std::fill(buffer.begin(), buffer.end(), 0u);
                break;
            case Clear::kMemset:
                std::memset(buffer.data(), 0, buffer.size() * sizeof(std::uint32_t));
                break;
            case Clear::kBoundingBox:
                for (std::int32_t y = drawn.boxTop; y < drawn.boxBottom; ++y) {
                    std::uint32_t* row = buffer.data() + static_cast<std::size_t>(y) * rowWords;
                    std::fill(row + drawn.boxLeft, row + drawn.boxRight, 0u);
                }
                break;
            case Clear::kRowSpans:
                for (std::size_t y = 0; y < drawn.spans.size(); ++y) {
                    std::uint32_t* row = buffer.data() + y * rowWords;
                    std::fill(row + drawn.spans[y].first, row + drawn.spans[y].end, 0u);
                }
                break;
            case Clear::kScan:
                ScanSpans(buffer.data(), width, height, 0u, found);
                break;
            case Clear::kConvert:
                for (std::int32_t y = 0; y < height; ++y) {
                    const std::size_t start = static_cast<std::size_t>(y) * rowWords;
                    ConvertRow(buffer.data() + start, width, copy.data() + start);
                }
                break;
            case Clear::kConvertAndClear:
                // The same pass, clearing each whole row right after reading
                // it, while it is in the cache: no scan, no separate sweep.
                for (std::int32_t y = 0; y < height; ++y) {
                    const std::size_t start = static_cast<std::size_t>(y) * rowWords;
                    std::uint32_t* row = buffer.data() + start;
                    ConvertRow(row, width, copy.data() + start);
                    std::fill(row, row + width, 0u);
                }
                break;
            case Clear::kConvertScanAndClear:
                // The same pass, which also finds each row's drawn span and
                // clears it while the row is still in the cache.
                for (std::int32_t y = 0; y < height; ++y) {
                    const std::size_t start = static_cast<std::size_t>(y) * rowWords;
                    std::uint32_t* row = buffer.data() + start;
                    ConvertRow(row, width, copy.data() + start);
                    const Span span = RowSpan(row, width, 0u);
                    found[static_cast<std::size_t>(y)] = span;
                    std::fill(row + span.first, row + span.end, 0u);
                }
                break;
        }
        benchmark::ClobberMemory();
    }
    const auto clean = [](const std::vector<std::uint32_t>& pixels) {
        return std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; });
    };
    bool right = true;
    switch (clear) {
        case Clear::kFill:
        case Clear::kMemset:
        case Clear::kBoundingBox:
        case Clear::kRowSpans:
            right = clean(buffer);
            break;
        case Clear::kScan:
            right = found == drawn.spans;
            break;
        case Clear::kConvert: {
            std::vector<std::uint32_t> expected(buffer.size());
            ConvertRow(buffer.data(), width * height, expected.data());
            right = copy == expected;
            break;
        }
        case Clear::kConvertAndClear:
        case Clear::kConvertScanAndClear: {
            // The first pass converts the drawn frame, later ones the cleared.
            std::vector<std::uint32_t> expected(buffer.size());
            ConvertRow(drawn.pixels.data(), width * height, expected.data());
            right = clean(buffer) && (state.iterations() == 1 ? copy == expected : clean(copy)) &&
                    (clear == Clear::kConvertAndClear || found == drawn.spans ||
                     state.iterations() > 1);
            break;
        }
    }
    if (!right) {
        state.SkipWithError("the buffer is not what the strategy should leave");
    }
    std::size_t spanWords = 0;
    for (const Span& span : drawn.spans) {
        spanWords += static_cast<std::size_t>(span.end - span.first);
    }
    state.counters["span_words"] = static_cast<double>(spanWords);
}

bool RegisterAll() {
    const Variant kVariants[] = {Variant::kModule, Variant::kModuleViaDrawLine, Variant::kLiteral,
                                 Variant::kFloor};
    const char* kVariantNames[] = {"Module", "ModuleViaDrawLine", "Literal", "Floor"};
    for (const Size size : kSizes) {
        for (const Loudness loudness : kLoudness) {
            for (int v = 0; v < 4; ++v) {
                const std::string name =
                    "Render/" + SizeName(size) + "/" + Name(loudness) + "/" + kVariantNames[v];
                benchmark::RegisterBenchmark(name.c_str(), BM_Render, size.width, size.height,
                                             loudness, Worst::kNone, kVariants[v]);
            }
        }
    }
    for (const Size size : kSizes) {
        benchmark::RegisterBenchmark(
            ("Render/" + SizeName(size) + "/loud_DrawRatioMax/Module").c_str(), BM_Render,
            size.width, size.height, Loudness::kLoud, Worst::kDrawRatioMax, Variant::kModule);
        benchmark::RegisterBenchmark(
            ("Render/" + SizeName(size) + "/loud_BeforeOpenSettings/Module").c_str(), BM_Render,
            size.width, size.height, Loudness::kLoud, Worst::kBeforeOpenSettings, Variant::kModule);
    }

    struct HostCase {
        const char* name;
        Clear clear;
    };
    const HostCase kHostCases[] = {{"HostClear/FullFill", Clear::kFill},
                                   {"HostClear/FullMemset", Clear::kMemset},
                                   {"HostClear/BoundingBox", Clear::kBoundingBox},
                                   {"HostClear/RowSpans", Clear::kRowSpans},
                                   {"HostTrack/ScanForRowSpans", Clear::kScan},
                                   {"HostTrack/Convert", Clear::kConvert},
                                   {"HostTrack/ConvertAndClearRows", Clear::kConvertAndClear},
                                   {"HostTrack/ConvertScanAndClear", Clear::kConvertScanAndClear}};
    for (const Size size : {kSizes[1], kSizes[2]}) {
        for (const Loudness loudness : {Loudness::kQuiet, Loudness::kLoud}) {
            for (const HostCase& c : kHostCases) {
                const std::string name =
                    std::string(c.name) + "/" + SizeName(size) + "/" + Name(loudness);
                benchmark::RegisterBenchmark(name.c_str(), BM_Host, size.width, size.height,
                                             loudness, c.clear);
            }
        }
    }
    return true;
}

const bool kRegistered = RegisterAll();

}  // namespace
}  // namespace morvane::bench
