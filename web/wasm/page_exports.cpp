// What morvane.wasm offers a web page besides the module itself. The
// module's own face is QueryModule and the ModuleInfo it returns, exactly as
// in Morvane.svp; these exports only give the page room in the module's
// memory and turn the module's pixels into what a canvas takes:
//
//   MorvaneFrameData      the FrameData record the page fills before Render
//   MorvaneSettingsText   (module/settings.cpp) the INI text OpenSettings reads
//   MorvaneReservePixels  room for the page's pixel buffers
//   MorvanePresent        0xAARRGGBB words to opaque RGBA bytes, and the
//                         buffer cleared for the next frame
//   MorvaneDigest         a digest of pixel words, for the tests
//
// None of them allocates from a heap, and the module never does: the pixel
// room is taken from fresh pages at the end of the memory.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "abi/module_abi.h"
#include "web/wasm/frame_digest.h"

namespace {

constexpr std::size_t kPageBytes = 65536;

std::uintptr_t reservedStart = 0;
std::size_t reservedBytes = 0;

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

// Copies `count` pixel words to `rgba` as the bytes R, G, B, 255 each (a
// canvas's ImageData order; the alpha bits the module draws mean nothing on
// an opaque page, as in the morvane host's opaque mode), and sets every
// word of `drawn` to `background`, ready for the next Render. Four pixels
// at a time; `drawn` and `rgba` need no alignment but must not overlap.
void MorvanePresent(std::uint32_t* drawn, std::uint8_t* rgba, std::uint32_t count,
                    std::uint32_t background) {
    // Memory holds a word 0xAARRGGBB as the bytes B, G, R, A.
    const v128_t opaque = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
    const v128_t cleared = wasm_i32x4_splat(static_cast<std::int32_t>(background));
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const v128_t words = wasm_v128_or(wasm_v128_load(drawn + i), opaque);
        wasm_v128_store(
            rgba + 4 * static_cast<std::size_t>(i),
            wasm_i8x16_shuffle(words, words, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
        wasm_v128_store(drawn + i, cleared);
    }
    for (; i < count; ++i) {
        const std::uint32_t word = drawn[i];
        std::uint8_t* out = rgba + 4 * static_cast<std::size_t>(i);
        out[0] = static_cast<std::uint8_t>(word >> 16);
        out[1] = static_cast<std::uint8_t>(word >> 8);
        out[2] = static_cast<std::uint8_t>(word);
        out[3] = 0xFF;
        drawn[i] = background;
    }
}

// The digest of `count` words from `words` (web/wasm/frame_digest.h).
std::uint64_t MorvaneDigest(const std::uint32_t* words, std::uint32_t count) {
    return morvane::web::DigestWords(words, count);
}

}  // extern "C"
