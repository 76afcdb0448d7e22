// Drives every raster primitive with arbitrary 32-bit arguments on a fenced
// buffer whose size and pitch come from the input.
//
// Input: the buffer's width, height and pitch, then up to kMaxCalls calls,
// each a primitive selector followed by its integer arguments and colours.
// After every call the pixels must equal those of the literal primitives
// (tests/support/reference_raster.h) drawn into a second buffer of the same
// layout, the fence must be intact, and every pixel that changed
// must hold the call's colour (one-colour primitives) or, byte by byte, a
// value between its two colours (gradients). A crash, a sanitizer report, a
// trap or a slow input (a line that walks billions of steps) is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_buffer_layout.h"
#include "render/raster.h"
#include "tests/support/reference_raster.h"
#include "tools/validator/fenced_buffer.h"

namespace {

using morvane::testing::FencedBuffer;

constexpr int kMaxCalls = 16;

enum class Primitive : std::uint8_t {
    Line,
    GradientLine,
    Circle,
    TangentStrokes,
    TangentStrokesRadiusLength,
    GradientTangentStrokes,
    GradientTangentStrokesRadiusLength,
    kCount,
};

void CheckFence(const FencedBuffer& buffer) {
    if (buffer.CountFenceDamage() != 0) {
        __builtin_trap();
    }
}

// Every pixel that changed holds the colour.
void CheckOneColour(const FencedBuffer& buffer, const std::vector<std::uint32_t>& before,
                    std::uint32_t colour) {
    CheckFence(buffer);
    const std::vector<std::uint32_t> after = buffer.Pixels();
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i] && after[i] != colour) {
            __builtin_trap();
        }
    }
}

// Every byte of a pixel that changed lies between the same bytes of the two
// colours: the gradient interpolates each byte on its own, with no carry.
void CheckGradient(const FencedBuffer& buffer, const std::vector<std::uint32_t>& before,
                   std::uint32_t from, std::uint32_t to) {
    CheckFence(buffer);
    const std::vector<std::uint32_t> after = buffer.Pixels();
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) {
            continue;
        }
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t low = std::min((from >> shift) & 0xFFu, (to >> shift) & 0xFFu);
            const std::uint32_t high = std::max((from >> shift) & 0xFFu, (to >> shift) & 0xFFu);
            const std::uint32_t got = (after[i] >> shift) & 0xFFu;
            if (got < low || got > high) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const morvane::testing::BufferLayout shape = morvane::fuzz::ConsumeBufferLayout(input);
    FencedBuffer buffer(shape, 0x5A5A5A5Au);
    FencedBuffer expected(shape, 0x5A5A5A5Au);
    std::uint32_t* const ex = expected.pixels();
    std::uint32_t* const px = buffer.pixels();
    const std::int32_t w = buffer.width();
    const std::int32_t h = buffer.height();
    const std::int32_t p = buffer.pitch();

    for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) {
        const auto primitive = static_cast<Primitive>(input.ConsumeIntegralInRange<std::uint8_t>(
            0, static_cast<std::uint8_t>(Primitive::kCount) - 1));
        const auto a = input.ConsumeIntegral<std::int32_t>();
        const auto b = input.ConsumeIntegral<std::int32_t>();
        const auto c = input.ConsumeIntegral<std::int32_t>();
        const auto d = input.ConsumeIntegral<std::int32_t>();
        const auto colour = input.ConsumeIntegral<std::uint32_t>();
        const auto otherColour = input.ConsumeIntegral<std::uint32_t>();
        const std::vector<std::uint32_t> before = buffer.Pixels();

        switch (primitive) {
            case Primitive::Line:
                morvane::DrawLine(px, w, h, p, a, b, c, d, colour);
                morvane::reference::DrawLineLongAxisWindow(ex, w, h, p, a, b, c, d, colour);
                CheckOneColour(buffer, before, colour);
                break;
            case Primitive::GradientLine:
                morvane::DrawGradientLine(px, w, h, p, a, b, c, d, colour, otherColour);
                morvane::reference::DrawGradientLineLongAxisWindow(ex, w, h, p, a, b, c, d, colour,
                                                                   otherColour);
                CheckGradient(buffer, before, colour, otherColour);
                break;
            case Primitive::Circle:
                morvane::DrawCircle(px, w, h, p, a, b, c, colour);
                morvane::reference::DrawCircle(ex, w, h, p, a, b, c, colour);
                CheckOneColour(buffer, before, colour);
                break;
            case Primitive::TangentStrokes:
                morvane::DrawTangentStrokes(px, w, h, p, a, b, c, colour);
                morvane::reference::DrawTangentStrokes(ex, w, h, p, a, b, c, colour);
                CheckOneColour(buffer, before, colour);
                break;
            case Primitive::TangentStrokesRadiusLength:
                morvane::DrawTangentStrokes(px, w, h, p, a, b, c, d, colour);
                morvane::reference::DrawTangentStrokes(ex, w, h, p, a, b, c, d, colour);
                CheckOneColour(buffer, before, colour);
                break;
            case Primitive::GradientTangentStrokes:
                morvane::DrawGradientTangentStrokes(px, w, h, p, a, b, c, colour, otherColour);
                morvane::reference::DrawGradientTangentStrokes(ex, w, h, p, a, b, c, colour,
                                                               otherColour);
                CheckGradient(buffer, before, colour, otherColour);
                break;
            case Primitive::GradientTangentStrokesRadiusLength:
                morvane::DrawGradientTangentStrokes(px, w, h, p, a, b, c, d, colour, otherColour);
                morvane::reference::DrawGradientTangentStrokes(ex, w, h, p, a, b, c, d, colour,
                                                               otherColour);
                CheckGradient(buffer, before, colour, otherColour);
                break;
            case Primitive::kCount:
                break;
        }
        if (buffer.Pixels() != expected.Pixels()) {
            __builtin_trap();
        }
    }
    return 0;
}
