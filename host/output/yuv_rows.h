// The row stages of the Y'CbCr conversion (yuv_converter.h), in the
// portable form that is the model of the others, and the tables of the
// vectorised forms, of which the converter runs the widest the processor has.
//
// A frame is converted row by row, each of the canvas's rows read once:
//
//   luma         a row's Y samples, and each pixel's colour differences
//                B - G and R - G, side by side as two int16 (a "pair");
//   columns      half chroma: the differences filtered across columns 2k-1,
//                2k, 2k+1 with taps 1, 2, 1, one pair per chroma column;
//   half chroma  four rows of those sums filtered down the rows with taps 1,
//                3, 3, 1, then weighted into Cb and Cr;
//   full chroma  each pixel's differences weighted into Cb and Cr.
//
// Cb and Cr are weighted sums of R, G and B whose weights add up to 0, so
// each is w.r (R - G) + w.b (B - G): the filters can run on the differences,
// which fit in 16 bits through both of them (8 x 255 x 4 at most), and every
// form computes the same integers, whatever its order of additions.
//
// A difference row holds one pair more on each side: the edge pixels
// repeated, which the column filter reads beyond the frame.
#ifndef MORVANE_HOST_OUTPUT_YUV_ROWS_H
#define MORVANE_HOST_OUTPUT_YUV_ROWS_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane::host {

// One sample's weights of a pixel's R, G and B, and what is added to the
// weighted sum before it is shifted down: the level of zero (16 for Y, 128
// for Cb and Cr) and one half, so that the shift rounds.
struct SampleWeights {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    std::int32_t offset = 0;
};

struct MatrixWeights {
    SampleWeights y;
    SampleWeights cb;
    SampleWeights cr;
};

// The weights' fraction bits, and the bits half chroma's twelve taps add
// (their weights, 1 2 1 times 1 3 3 1, add up to 32).
inline constexpr int kWeightBits = 16;
inline constexpr int kFilterBits = 5;
inline constexpr int kPixelShift = kWeightBits;
inline constexpr int kFilteredShift = kWeightBits + kFilterBits;

// The four rows of column sums half chroma row j filters: rows 2j-1 to
// 2j+2, the frame's edge rows repeated.
struct SumRows {
    const std::int16_t* above;
    const std::int16_t* top;
    const std::int16_t* bottom;
    const std::int16_t* below;
};

// One form of the stages, each for a whole row. Pointers to pairs point at
// the pair of column 0; `weights` are those of the pixels' shift
// (kPixelShift) for luma and full chroma and of the filtered sums'
// (kFilteredShift) for half chroma.
struct RowKernels {
    const char* name;  // "portable", "avx2", "avx512"
    void (*luma)(const std::uint32_t* pixels, std::size_t width, const SampleWeights& weights,
                 std::uint8_t* luma, std::int16_t* differences);
    void (*columns)(const std::int16_t* differences, std::size_t chromaWidth, std::int16_t* sums);
    void (*halfChroma)(const SumRows& rows, std::size_t chromaWidth, const MatrixWeights& weights,
                       std::uint8_t* cb, std::uint8_t* cr);
    void (*fullChroma)(const std::int16_t* differences, std::size_t width,
                       const MatrixWeights& weights, std::uint8_t* cb, std::uint8_t* cr);
};

// The portable stages, for columns [begin, end) of a row: the vectorised
// forms finish their rows' last columns with them.
void PortableLuma(const std::uint32_t* pixels, std::size_t begin, std::size_t end,
                  const SampleWeights& weights, std::uint8_t* luma, std::int16_t* differences);
void PortableColumns(const std::int16_t* differences, std::size_t begin, std::size_t end,
                     std::int16_t* sums);
void PortableHalfChroma(const SumRows& rows, std::size_t begin, std::size_t end,
                        const MatrixWeights& weights, std::uint8_t* cb, std::uint8_t* cr);
void PortableFullChroma(const std::int16_t* differences, std::size_t begin, std::size_t end,
                        const MatrixWeights& weights, std::uint8_t* cb, std::uint8_t* cr);

extern const RowKernels kPortableRows;
#if defined(__x86_64__)
extern const RowKernels kAvx2Rows;    // yuv_rows_avx2.cpp, built for AVX2
extern const RowKernels kAvx512Rows;  // yuv_rows_avx512.cpp, built for AVX-512 F and BW
#endif

// The forms this processor runs, portable first, widest last.
std::span<const RowKernels* const> RunnableRowKernels();

// The widest form this processor runs, chosen once.
const RowKernels& FastestRowKernels();

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_YUV_ROWS_H
