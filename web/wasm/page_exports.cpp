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

constexpr std::uint64_t kPageBytes = 65536;
// The most a 32-bit memory can hold.
constexpr std::uint64_t kAddressableBytes = std::uint64_t{1} << 32;

// The pixel room: one run of pages at the end of the memory, taken the
// first time and grown in place by what a larger request lacks. Nothing
// else in the module grows the memory, so the room always ends where the
// memory ends; a smaller request reuses its start. The memory never
// shrinks (WebAssembly cannot), so it holds at most the largest room asked
// for, plus what the module itself uses. In 64 bits: the memory may reach
// 4 GiB, one past the largest 32-bit number, and a request near 4 GiB must
// not wrap to a small one.
std::uint64_t reservedStart = 0;
std::uint64_t reservedBytes = 0;

// The page's canvas is at most 8192 pixels high (the morvane host's limit).
constexpr std::uint32_t kMaxRows = 8192;
// Whether each row of the RGBA bytes shows anything but the background.
bool shownRows[kMaxRows];

std::uint64_t PagesFor(std::uint64_t bytes) {
    return (bytes + kPageBytes - 1) / kPageBytes;
}

}  // namespace

extern "C" {

FrameData MorvaneFrameData;

// The address of at least `bytes` writable bytes past everything the module
// uses, 16-byte aligned; the same address for every request (the room grows
// in place). 0 when the memory cannot grow that far, and the room stays as
// it was. Growing the memory detaches the page's views of it. Addresses
// are below 4 GiB: a page reads them as unsigned 32-bit numbers.
std::uintptr_t MorvaneReservePixels(std::uint32_t bytes) {
    if (bytes <= reservedBytes) {
        return static_cast<std::uintptr_t>(reservedStart);
    }
    const std::uint64_t memoryEnd = std::uint64_t{__builtin_wasm_memory_size(0)} * kPageBytes;
    if (reservedBytes == 0) {
        reservedStart = memoryEnd;
    } else if (reservedStart + reservedBytes != memoryEnd) {
        return 0;  // something else grew the memory: the room cannot grow in place
    }
    const std::uint64_t missing = PagesFor(bytes) - reservedBytes / kPageBytes;
    if (reservedStart + (reservedBytes + missing * kPageBytes) > kAddressableBytes ||
        __builtin_wasm_memory_grow(0, static_cast<std::size_t>(missing)) ==
            static_cast<std::size_t>(-1)) {
        return 0;
    }
    reservedBytes += missing * kPageBytes;
    return static_cast<std::uintptr_t>(reservedStart);
}

// How MorvanePresent turns words into bytes.
enum PresentFlags : std::int32_t {
    kPresentFull = 1,         // convert every row (after a resize, when `rgba` holds nothing yet)
    kPresentTransparent = 2,  // the background becomes transparent (0, 0, 0, 0), the rest opaque
};

// Turns the drawn frame (`width` x `height` words, rows packed) into the
// RGBA bytes a canvas takes, R, G, B, 255 per pixel (the alpha bits the
// module draws mean nothing on an opaque page, as in the morvane host's
// opaque mode; with kPresentTransparent the background's words become
// transparent instead, for a picture laid over something else), and sets
// every drawn word back to `background`, ready for the next Render.
//
// Only rows that changed are touched: a row is converted when it holds
// anything but the background now or did in the last frame presented, so a
// frame costs a read of the whole buffer and writes only around the
// drawing. `flags` are PresentFlags. Returns the rows whose bytes changed,
// as first | end << 16 (end exclusive; 0 when none), for a partial upload.
std::uint32_t MorvanePresent(std::uint32_t* drawn, std::uint8_t* rgba, std::uint32_t width,
                             std::uint32_t height, std::uint32_t background, std::int32_t flags) {
    // Memory holds a word 0xAARRGGBB as the bytes B, G, R, A.
    const v128_t opaque = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
    const v128_t cleared = wasm_i32x4_splat(static_cast<std::int32_t>(background));
    const bool full = (flags & kPresentFull) != 0;
    const bool transparent = (flags & kPresentTransparent) != 0;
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
        if (!drawnOn && !shownRows[y] && !full) {
            continue;
        }
        std::uint8_t* out = rgba + static_cast<std::size_t>(y) * width * 4;
        for (x = 0; x + 4 <= width; x += 4) {
            const v128_t loaded = wasm_v128_load(row + x);
            v128_t words = wasm_v128_or(loaded, opaque);
            if (transparent) {
                words = wasm_v128_andnot(words, wasm_i32x4_eq(loaded, cleared));
            }
            wasm_v128_store(out + 4 * x, wasm_i8x16_shuffle(words, words, 2, 1, 0, 3, 6, 5, 4, 7,
                                                            10, 9, 8, 11, 14, 13, 12, 15));
            wasm_v128_store(row + x, cleared);
        }
        for (; x < width; ++x) {
            const std::uint32_t word = row[x];
            const bool hidden = transparent && word == background;
            out[4 * x] = hidden ? 0 : static_cast<std::uint8_t>(word >> 16);
            out[4 * x + 1] = hidden ? 0 : static_cast<std::uint8_t>(word >> 8);
            out[4 * x + 2] = hidden ? 0 : static_cast<std::uint8_t>(word);
            out[4 * x + 3] = hidden ? 0 : 0xFF;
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
