// The row stages of yuv_rows.h on whole vectors, written once for any
// vector width: a source file built for an instruction set defines the
// vector type and its operations as a struct (yuv_rows_avx2.cpp) and makes
// its RowKernels from SimdRows<That>. The last columns of a row that fill
// no whole vector go to the portable stages.
//
// Included only by those files, which are built with their instruction set
// enabled: so everything here has internal linkage, and no function built
// for a wider set can stand in for another file's copy at link time.
//
// A vector is read as 32-bit words. A pixel is one word; a pair of
// differences (B - G, R - G) is one word too, two 16-bit halves, so a
// pixel's pair stays in the pixel's word. The weights go by pairs as well,
// so that one multiply-add of 16-bit halves (pmaddwd) gives a sample's sum of
// two products in 32 bits, exactly.
//
// The operations a vector struct S has (a, b vectors; all lanes at once):
//   kWords                          32-bit words in a vector
//   Load(p), Store(p, a)            unaligned
//   Words(x)                        every word x
//   Lanes(bytes)                    the 16 bytes in every 128-bit lane
//   Indices(words)                  the kWords words given
//   And(a, b)
//   Bytes(a, table)                 each byte of a 128-bit lane picked by
//                                   table's byte there (high bit: zero)
//   AddHalves(a, b), SubHalves(a, b)  16-bit halves, wrapping
//   MultiplyAdd(a, b)               word: lo(a) lo(b) + hi(a) hi(b), signed
//   AddWords(a, b)
//   ShiftRight<n>(a)                words, arithmetic
//   HighToLow(a), LowToHigh(a)      64-bit lanes shifted by a word
//   BlendOdd(a, b)                  even words of a, odd words of b
//   Permute(a, indices)             word i is a's word indices[i]
//   PackWords(a, b)                 words to signed saturated 16 bits, per
//                                   128-bit lane: a's four, then b's
//   PackHalves(a, b)                16 bits to unsigned saturated bytes, the
//                                   same way
#ifndef MORVANE_HOST_OUTPUT_YUV_ROWS_SIMD_H
#define MORVANE_HOST_OUTPUT_YUV_ROWS_SIMD_H

#include <cstddef>
#include <cstdint>

#include "host/output/yuv_rows.h"

namespace morvane::host {
namespace {

// Two 16-bit halves as one word: lo in the low half, as a pair lies.
constexpr std::int32_t HalvesWord(std::int32_t lo, std::int32_t hi) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(lo) & 0xFFFFu) |
                                     (static_cast<std::uint32_t>(hi) << 16));
}

// In every pixel's word, its G byte in both halves.
constexpr std::uint8_t kZero = 0x80;
constexpr std::uint8_t kGreenTwice[16] = {1, kZero, 1, kZero, 5,  kZero, 5,  kZero,
                                          9, kZero, 9, kZero, 13, kZero, 13, kZero};

template <class S>
struct SimdRows {
    using V = typename S::Vector;
    static constexpr std::size_t kWords = S::kWords;
    static constexpr std::size_t kLanes = kWords / 4;

    // Four vectors of words to bytes in order: PackWords and PackHalves
    // leave lane L of input x at word 4L + x.
    static V PackOrder() {
        std::int32_t order[kWords];
        for (std::size_t j = 0; j < kWords; ++j) {
            order[j] = static_cast<std::int32_t>(4 * (j % kLanes) + j / kLanes);
        }
        return S::Indices(order);
    }

    static V PackBytes(const V (&words)[4], V order) {
        return S::Permute(
            S::PackHalves(S::PackWords(words[0], words[1]), S::PackWords(words[2], words[3])),
            order);
    }

    // Cb or Cr of a vector of pairs.
    template <int kShift>
    static V Chroma(V pairs, V weights, V offset) {
        return S::template ShiftRight<kShift>(S::AddWords(S::MultiplyAdd(pairs, weights), offset));
    }

    static V ChromaWeights(const SampleWeights& w) { return S::Words(HalvesWord(w.b, w.r)); }

    static void Luma(const std::uint32_t* pixels, std::size_t width, const SampleWeights& w,
                     std::uint8_t* luma, std::int16_t* differences) {
        const V redBlue = S::Words(0x00FF00FF);
        const V greens = S::Lanes(kGreenTwice);
        // G's weight, over 2^15, as the sum of two halves.
        const V redBlueWeights = S::Words(HalvesWord(w.b, w.r));
        const V greenWeights = S::Words(HalvesWord(w.g / 2, w.g - w.g / 2));
        const V offset = S::Words(w.offset);
        const V order = PackOrder();
        std::size_t x = 0;
        for (; x + 4 * kWords <= width; x += 4 * kWords) {
            V samples[4];
            for (std::size_t part = 0; part < 4; ++part) {
                const std::size_t at = x + part * kWords;
                const V pixel = S::Load(pixels + at);
                const V rb = S::And(pixel, redBlue);   // B, R
                const V gg = S::Bytes(pixel, greens);  // G, G
                samples[part] = S::template ShiftRight<kPixelShift>(
                    S::AddWords(S::AddWords(S::MultiplyAdd(rb, redBlueWeights),
                                            S::MultiplyAdd(gg, greenWeights)),
                                offset));
                S::Store(differences + 2 * at, S::SubHalves(rb, gg));
            }
            S::Store(luma + x, PackBytes(samples, order));
        }
        PortableLuma(pixels, x, width, w, luma, differences);
    }

    static void Columns(const std::int16_t* differences, std::size_t chromaWidth,
                        std::int16_t* sums) {
        // The two vectors' sums interleaved by BlendOdd, back in order.
        std::int32_t interleaved[kWords];
        for (std::size_t j = 0; j < kWords; ++j) {
            interleaved[j] =
                static_cast<std::int32_t>(j < kWords / 2 ? 2 * j : 2 * (j - kWords / 2) + 1);
        }
        const V order = S::Indices(interleaved);
        std::size_t k = 0;
        for (; k + kWords <= chromaWidth; k += kWords) {
            // Pairs 2k to 2k + 2 kWords - 1, and the same one pair earlier.
            const std::int16_t* centre = differences + 4 * k;
            V halves[2];
            for (std::size_t part = 0; part < 2; ++part) {
                const std::int16_t* at = centre + 2 * kWords * part;
                // Word 2i: pairs 2i - 1 and 2i; word 2i + 1: pairs 2i and 2i + 1.
                const V neighbours = S::AddHalves(S::Load(at), S::Load(at - 2));
                // Word 2i: pairs 2i - 1, 2i, 2i and 2i + 1.
                halves[part] = S::AddHalves(neighbours, S::HighToLow(neighbours));
            }
            S::Store(sums + 2 * k,
                     S::Permute(S::BlendOdd(halves[0], S::LowToHigh(halves[1])), order));
        }
        PortableColumns(differences, k, chromaWidth, sums);
    }

    // Cb and Cr, 4 kWords samples at a time, each vector of pairs made by
    // pairsAt(its first sample), from sample 0 as far as whole steps go
    // before `end`; returns where it stopped.
    template <int kShift, class PairsAt>
    static std::size_t ChromaSamples(std::size_t end, const MatrixWeights& w, PairsAt pairsAt,
                                     std::uint8_t* cb, std::uint8_t* cr) {
        const V cbWeights = ChromaWeights(w.cb);
        const V crWeights = ChromaWeights(w.cr);
        const V cbOffset = S::Words(w.cb.offset);
        const V crOffset = S::Words(w.cr.offset);
        const V order = PackOrder();
        std::size_t k = 0;
        for (; k + 4 * kWords <= end; k += 4 * kWords) {
            V cbs[4];
            V crs[4];
            for (std::size_t part = 0; part < 4; ++part) {
                const V pairs = pairsAt(k + part * kWords);
                cbs[part] = Chroma<kShift>(pairs, cbWeights, cbOffset);
                crs[part] = Chroma<kShift>(pairs, crWeights, crOffset);
            }
            S::Store(cb + k, PackBytes(cbs, order));
            S::Store(cr + k, PackBytes(crs, order));
        }
        return k;
    }

    static void HalfChroma(const SumRows& rows, std::size_t chromaWidth, const MatrixWeights& w,
                           std::uint8_t* cb, std::uint8_t* cr) {
        // Down the rows, 1 3 3 1.
        const auto filtered = [&rows](std::size_t k) {
            const std::size_t at = 2 * k;
            const V middle = S::AddHalves(S::Load(rows.top + at), S::Load(rows.bottom + at));
            return S::AddHalves(S::AddHalves(S::Load(rows.above + at), S::Load(rows.below + at)),
                                S::AddHalves(middle, S::AddHalves(middle, middle)));
        };
        const std::size_t done = ChromaSamples<kFilteredShift>(chromaWidth, w, filtered, cb, cr);
        PortableHalfChroma(rows, done, chromaWidth, w, cb, cr);
    }

    static void FullChroma(const std::int16_t* differences, std::size_t width,
                           const MatrixWeights& w, std::uint8_t* cb, std::uint8_t* cr) {
        const auto pairs = [differences](std::size_t x) { return S::Load(differences + 2 * x); };
        const std::size_t done = ChromaSamples<kPixelShift>(width, w, pairs, cb, cr);
        PortableFullChroma(differences, done, width, w, cb, cr);
    }

    static constexpr RowKernels Kernels(const char* name) {
        return {name, Luma, Columns, HalfChroma, FullChroma};
    }
};

}  // namespace
}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_YUV_ROWS_SIMD_H
