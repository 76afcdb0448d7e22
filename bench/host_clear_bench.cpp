// What the host spends on a frame besides Render: clearing the whole
// buffer, or only what the last frame drew (its bounding box, or each row's
// drawn span), finding that out, and doing both during the pass over the
// frame that the host makes anyway. HostClear/<strategy>/<size>/<audio> and
// HostTrack/<strategy>/<size>/<audio>; each checks that the buffer ends as
// the strategy should leave it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/render_frames.h"
#include "render/frame_renderer.h"

namespace morvane::bench {
namespace {

constexpr std::uint64_t kSeed = 0x4D6F7276616E65ull;

std::string SizeName(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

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
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        for (const Loudness loudness : {Loudness::kQuiet, Loudness::kLoud}) {
            for (const HostCase& c : kHostCases) {
                const std::string name =
                    std::string(c.name) + "/" + SizeName(width, height) + "/" + Name(loudness);
                benchmark::RegisterBenchmark(name.c_str(), BM_Host, width, height, loudness,
                                             c.clear);
            }
        }
    }
    return true;
}

const bool kRegistered = RegisterAll();

}  // namespace
}  // namespace morvane::bench
