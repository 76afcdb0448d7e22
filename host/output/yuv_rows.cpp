/*
 * Converts rows of 32-bit pixels to Y'CbCr bytes in integer arithmetic and lists the kernel sets
 * that the processor can run. Luma writes the difference pairs that chroma needs, so it must run
 * first on a row; full chroma then reads the pairs directly, while half chroma reads four rows of
 * sums that the columns stage made from them. The wrappers start the range-based Portable
 * functions at column 0 to fit the RowKernels signatures. The list is built on first use, ordered
 * from portable to widest.
 */
#include "host/output/yuv_rows.h"

#include <array>

namespace morvane::host {
namespace {

// Where each channel's byte lies in a 0xAARRGGBB word.
constexpr std::int32_t Red(std::uint32_t pixel) {
    return static_cast<std::int32_t>((pixel >> 16) & 0xFFu);
}
constexpr std::int32_t Green(std::uint32_t pixel) {
    return static_cast<std::int32_t>((pixel >> 8) & 0xFFu);
}
constexpr std::int32_t Blue(std::uint32_t pixel) {
    return static_cast<std::int32_t>(pixel & 0xFFu);
}

// Cb or Cr from a pair of differences (B - G, R - G) of the given scale.
template <int kShift>
std::uint8_t ChromaSample(const SampleWeights& w, const std::int16_t* pair) {
    // The cast keeps the low eight bits without clamping, so the weights and offset must bring the
    // shifted sum into 0 to 255. The vectorised forms saturate instead, and match this one only
    // within that range.
    return static_cast<std::uint8_t>((w.b * pair[0] + w.r * pair[1] + w.offset) >> kShift);
}

void LumaRow(const std::uint32_t* pixels, std::size_t width, const SampleWeights& weights,
             std::uint8_t* luma, std::int16_t* differences) {
    PortableLuma(pixels, 0, width, weights, luma, differences);
}

void ColumnsRow(const std::int16_t* differences, std::size_t chromaWidth, std::int16_t* sums) {
    PortableColumns(differences, 0, chromaWidth, sums);
}

void HalfChromaRow(const SumRows& rows, std::size_t chromaWidth, const MatrixWeights& weights,
                   std::uint8_t* cb, std::uint8_t* cr) {
    PortableHalfChroma(rows, 0, chromaWidth, weights, cb, cr);
}

void FullChromaRow(const std::int16_t* differences, std::size_t width, const MatrixWeights& weights,
                   std::uint8_t* cb, std::uint8_t* cr) {
    PortableFullChroma(differences, 0, width, weights, cb, cr);
}

}  // namespace

void PortableLuma(const std::uint32_t* pixels, std::size_t begin, std::size_t end,
                  const SampleWeights& weights, std::uint8_t* luma, std::int16_t* differences) {
    for (std::size_t x = begin; x < end; ++x) {
        const std::int32_t r = Red(pixels[x]);
        const std::int32_t g = Green(pixels[x]);
        const std::int32_t b = Blue(pixels[x]);
        luma[x] = static_cast<std::uint8_t>(
            (weights.r * r + weights.g * g + weights.b * b + weights.offset) >> kPixelShift);
        // For 0xFF102030, R is 16, G 32 and B 48, so the pair is 16, -16. A grey pixel gives 0, 0,
        // which leaves only the offset in its chroma.
        differences[2 * x] = static_cast<std::int16_t>(b - g);
        differences[2 * x + 1] = static_cast<std::int16_t>(r - g);
    }
}

void PortableColumns(const std::int16_t* differences, std::size_t begin, std::size_t end,
                     std::int16_t* sums) {
    for (std::size_t k = begin; k < end; ++k) {
        // Pairs 2k - 1, 2k and 2k + 1: the differences of column c lie at 2c.
        const std::int16_t* centre = differences + 4 * k;
        // Neighbouring pairs lie two int16 apart, so each part filters one kind of difference. For
        // k = 1 it reads pairs 1, 2 and 3: differences 10, 20 and 30 give 10 + 40 + 30 = 80, four
        // times their weighted mean.
        for (int part = 0; part < 2; ++part) {
            sums[2 * k + static_cast<std::size_t>(part)] =
                static_cast<std::int16_t>(centre[part - 2] + 2 * centre[part] + centre[part + 2]);
        }
    }
}

void PortableHalfChroma(const SumRows& rows, std::size_t begin, std::size_t end,
                        const MatrixWeights& weights, std::uint8_t* cb, std::uint8_t* cr) {
    for (std::size_t k = begin; k < end; ++k) {
        std::int16_t filtered[2];
        for (std::size_t part = 0; part < 2; ++part) {
            const std::size_t at = 2 * k + part;
            // The sum stays unscaled to keep its precision. If every pixel's difference is 10,
            // each column sum is 40 and this gives 8 x 40 = 320, or 32 x 10; the five extra bits
            // of kFilteredShift take out that 32.
            filtered[part] = static_cast<std::int16_t>(
                rows.above[at] + 3 * (rows.top[at] + rows.bottom[at]) + rows.below[at]);
        }
        cb[k] = ChromaSample<kFilteredShift>(weights.cb, filtered);
        cr[k] = ChromaSample<kFilteredShift>(weights.cr, filtered);
    }
}

void PortableFullChroma(const std::int16_t* differences, std::size_t begin, std::size_t end,
                        const MatrixWeights& weights, std::uint8_t* cb, std::uint8_t* cr) {
    // Each sample uses only its own pixel's pair, so this stage reads no repeated edge pairs.
    for (std::size_t x = begin; x < end; ++x) {
        cb[x] = ChromaSample<kPixelShift>(weights.cb, differences + 2 * x);
        cr[x] = ChromaSample<kPixelShift>(weights.cr, differences + 2 * x);
    }
}

const RowKernels kPortableRows{"portable", LumaRow, ColumnsRow, HalfChromaRow, FullChromaRow};

namespace {

struct Runnable {
    // One slot for each form the constructor can add; another form needs a larger array.
    std::array<const RowKernels*, 3> forms{};
    std::size_t count = 0;

    Runnable() {
        // Added unconditionally, so the list is never empty and its last element can always be
        // taken.
        forms[count++] = &kPortableRows;
#if defined(__x86_64__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            forms[count++] = &kAvx2Rows;
        }
        // Both features are required because the kernels use 16-bit and byte operations (BW) as
        // well as 32-bit ones (F). Testing this after AVX2 puts the wider form last, where
        // FastestRowKernels looks.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
            forms[count++] = &kAvx512Rows;
        }
#endif
    }
};

const Runnable& RunnableForms() {
    static const Runnable runnable;
    return runnable;
}

}  // namespace

std::span<const RowKernels* const> RunnableRowKernels() {
    const Runnable& runnable = RunnableForms();
    // The span points into the function's static object, so it stays valid after the return.
    return {runnable.forms.data(), runnable.count};
}

const RowKernels& FastestRowKernels() {
    return *RunnableRowKernels().back();
}

}  // namespace morvane::host
