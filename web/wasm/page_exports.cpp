// What morvane.wasm offers a web page besides the module itself. The
// module's own face is QueryModule and the ModuleInfo it returns, exactly as
// in Morvane.svp; these exports only give the page room in the module's
// memory and turn the module's pixels into what a canvas takes:
//
//   MorvaneFrameData      the FrameData record the page fills before Render
//   MorvaneSettingsText   (module/settings_file_wasm.cpp) the INI text
//                         OpenSettings reads
//   MorvaneReservePixels  room for the page's pixel buffers
//   MorvanePresent        0xAARRGGBB words to opaque RGBA bytes, and the
//                         buffer cleared for the next frame, row by row
//                         where the picture changed
//   MorvaneDigest         a digest of pixel words, for the tests
//
// None of them allocates from a heap, and the module never does: the pixel
// room is taken from fresh pages at the end of the memory.
#include <wasm_simd128.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "abi/module_abi.h"
#include "web/wasm/frame_digest.h"

namespace {

constexpr std::size_t kPageBytes = 65536;

std::uintptr_t reservedStart = 0;
std::size_t reservedBytes = 0;

// The page's canvas is at most 8192 pixels high (the morvane host's limit).
constexpr std::uint32_t kMaxRows = 8192;
// Whether each row of the RGBA bytes shows anything but the background.
bool shownRows[kMaxRows];

}  // namespace

extern "C" {

FrameData MorvaneFrameData;

// The address of at least `bytes` writable bytes past everything the module
// uses, 16-byte aligned; the same address while the request fits in what
// was reserved before. 0 when the memory cannot grow that far. Growing the
// memory detaches the page's views of it.
std::uintptr_t MorvaneReservePixels(std::uint32_t bytes) {
    if (bytes <= reservedBytes) {
        return reservedStart;
    }
    // In 64 bits: a request near 4 GiB must not wrap to a small one.
    const auto pages =
        static_cast<std::size_t>((std::uint64_t{bytes} + kPageBytes - 1) / kPageBytes);
    const std::size_t previousPages = __builtin_wasm_memory_grow(0, pages);
    if (previousPages == static_cast<std::size_t>(-1)) {
        return 0;
    }
    reservedStart = previousPages * kPageBytes;
    reservedBytes = pages * kPageBytes;
    return reservedStart;
}

// Turns the drawn frame (`width` x `height` words, rows packed) into the
// RGBA bytes a canvas takes, R, G, B, 255 per pixel (the alpha bits the
// module draws mean nothing on an opaque page, as in the morvane host's
// opaque mode), and sets every drawn word back to `background`, ready for
// the next Render.
//
// Only rows that changed are touched: a row is converted when it holds
// anything but the background now or did in the last frame presented, so a
// frame costs a read of the whole buffer and writes only around the
// drawing. `full` converts every row (after a resize, when `rgba` holds
// nothing yet). Returns the rows whose bytes changed, as first | end << 16
// (end exclusive; 0 when none), for a partial upload.
std::uint32_t MorvanePresent(std::uint32_t* drawn, std::uint8_t* rgba, std::uint32_t width,
                             std::uint32_t height, std::uint32_t background, std::int32_t full) {
    // Memory holds a word 0xAARRGGBB as the bytes B, G, R, A.
    const v128_t opaque = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
    const v128_t cleared = wasm_i32x4_splat(static_cast<std::int32_t>(background));
    std::uint32_t first = height;
    std::uint32_t end = 0;
    for (std::uint32_t y = 0; y < height && y < kMaxRows; ++y) {
        std::uint32_t* row = drawn + static_cast<std::size_t>(y) * width;
        v128_t difference = wasm_i32x4_splat(0);
        std::uint32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            difference = wasm_v128_or(difference, wasm_v128_xor(wasm_v128_load(row + x), cleared));
        }
        bool drawnOn = wasm_v128_any_true(difference);
        for (; x < width; ++x) {
            drawnOn = drawnOn || row[x] != background;
        }
        if (!drawnOn && !shownRows[y] && full == 0) {
            continue;
        }
        std::uint8_t* out = rgba + static_cast<std::size_t>(y) * width * 4;
        for (x = 0; x + 4 <= width; x += 4) {
            const v128_t words = wasm_v128_or(wasm_v128_load(row + x), opaque);
            wasm_v128_store(out + 4 * x, wasm_i8x16_shuffle(words, words, 2, 1, 0, 3, 6, 5, 4, 7,
                                                            10, 9, 8, 11, 14, 13, 12, 15));
            wasm_v128_store(row + x, cleared);
        }
        for (; x < width; ++x) {
            const std::uint32_t word = row[x];
            out[4 * x] = static_cast<std::uint8_t>(word >> 16);
            out[4 * x + 1] = static_cast<std::uint8_t>(word >> 8);
            out[4 * x + 2] = static_cast<std::uint8_t>(word);
            out[4 * x + 3] = 0xFF;
            row[x] = background;
        }
        shownRows[y] = drawnOn;
        first = std::min(first, y);
        end = y + 1;
    }
    return first < end ? first | (end << 16) : 0;
}

// The digest of `count` words from `words` (web/wasm/frame_digest.h).
std::uint64_t MorvaneDigest(const std::uint32_t* words, std::uint32_t count) {
    return morvane::web::DigestWords(words, count);
}

}  // extern "C"
