#include "host/output/yuv_converter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "numeric/truncate.h"

namespace morvane::host {
namespace {

// The limited range: Y in 219 levels from 16, Cb and Cr in 224 around 128.
constexpr std::int32_t kLumaZero = 16;
constexpr double kLumaLevels = 219;
constexpr std::int32_t kChromaZero = 128;
constexpr double kChromaLevels = 224;
constexpr double kFullScale = 255;

// The weights' fraction bits, and the bits half chroma's twelve taps add
// (their weights, 1 2 1 times 1 3 3 1, add up to 32).
constexpr int kWeightBits = 16;
constexpr int kFilterBits = 5;
constexpr int kPixelShift = kWeightBits;
constexpr int kFilteredShift = kWeightBits + kFilterBits;

struct LumaCoefficients {
    double kr;
    double kb;
};

LumaCoefficients CoefficientsOf(YuvMatrix matrix) {
    return matrix == YuvMatrix::Bt709 ? LumaCoefficients{0.2126, 0.0722}
                                      : LumaCoefficients{0.299, 0.114};
}

std::int32_t Fixed(double weight) {
    const double scaled = std::ldexp(weight, kWeightBits);
    return TruncateToInt32(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

// The weights for sums shifted down by `shift` bits: kWeightBits are the
// weights' own, the rest those of the filter's taps, so only the offset
// differs.
MatrixWeights WeightsOf(YuvMatrix matrix, int shift) {
    const auto [kr, kb] = CoefficientsOf(matrix);
    const auto offset = [shift](std::int32_t zero) {
        return (zero << shift) + (std::int32_t{1} << (shift - 1));
    };
    MatrixWeights weights;
    // Y = kr R + (1 - kr - kb) G + kb B; G's weight takes what rounding left
    // of the whole, so that a grey comes out exact.
    const double lumaScale = kLumaLevels / kFullScale;
    weights.y.r = Fixed(lumaScale * kr);
    weights.y.b = Fixed(lumaScale * kb);
    weights.y.g = Fixed(lumaScale) - weights.y.r - weights.y.b;
    weights.y.offset = offset(kLumaZero);
    // Cb = (B - Y) / (2 (1 - kb)) and Cr = (R - Y) / (2 (1 - kr)): weights
    // that add up to 0, G's again taking the rest.
    const double cbScale = kChromaLevels / kFullScale / (2 * (1 - kb));
    weights.cb.r = Fixed(-cbScale * kr);
    weights.cb.b = Fixed(cbScale * (1 - kb));
    weights.cb.g = -weights.cb.r - weights.cb.b;
    weights.cb.offset = offset(kChromaZero);
    const double crScale = kChromaLevels / kFullScale / (2 * (1 - kr));
    weights.cr.r = Fixed(crScale * (1 - kr));
    weights.cr.b = Fixed(-crScale * kb);
    weights.cr.g = -weights.cr.r - weights.cr.b;
    weights.cr.offset = offset(kChromaZero);
    return weights;
}

// Where each channel's byte lies in a 0xAARRGGBB word.
constexpr unsigned kRedShift = 16;
constexpr unsigned kGreenShift = 8;
constexpr unsigned kBlueShift = 0;
constexpr unsigned kAlphaShift = 24;

constexpr std::int32_t Channel(std::uint32_t pixel, unsigned shift) {
    return static_cast<std::int32_t>((pixel >> shift) & 0xFFu);
}
constexpr std::int32_t Red(std::uint32_t pixel) {
    return Channel(pixel, kRedShift);
}
constexpr std::int32_t Green(std::uint32_t pixel) {
    return Channel(pixel, kGreenShift);
}
constexpr std::int32_t Blue(std::uint32_t pixel) {
    return Channel(pixel, kBlueShift);
}

// The row loops below are inlined into the frame loops, which on x86 are
// compiled once for AVX2 and once for any processor, the one to run chosen
// when the program starts: each runs on vectors as wide as the processor
// has.
#if defined(__x86_64__) || defined(__i386__)
#define MORVANE_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define MORVANE_VECTOR_CLONES
#endif
template <int kShift>
[[gnu::always_inline]] inline std::uint8_t Sample(const SampleWeights& w, std::int32_t r,
                                                  std::int32_t g, std::int32_t b) {
    return static_cast<std::uint8_t>((w.r * r + w.g * g + w.b * b + w.offset) >> kShift);
}

// Cb or Cr, whose weights add up to 0: w.r (R - G) + w.b (B - G), the same
// sum with two products instead of three.
template <int kShift>
[[gnu::always_inline]] inline std::uint8_t ChromaSample(const SampleWeights& w, std::int32_t r,
                                                        std::int32_t g, std::int32_t b) {
    return static_cast<std::uint8_t>((w.r * (r - g) + w.b * (b - g) + w.offset) >> kShift);
}

[[gnu::always_inline]] inline void LumaRow(const std::uint32_t* pixels, std::size_t width,
                                           SampleWeights y, std::uint8_t* out) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[x];
        out[x] = Sample<kPixelShift>(y, Red(p), Green(p), Blue(p));
    }
}

// The words' alpha bytes, which no matrix touches.
[[gnu::always_inline]] inline void AlphaRow(const std::uint32_t* pixels, std::size_t width,
                                            std::uint8_t* out) {
    for (std::size_t x = 0; x < width; ++x) {
        out[x] = static_cast<std::uint8_t>(pixels[x] >> kAlphaShift);
    }
}

[[gnu::always_inline]] inline void FullChromaRow(const std::uint32_t* pixels, std::size_t width,
                                                 SampleWeights cbWeights, SampleWeights crWeights,
                                                 std::uint8_t* cb, std::uint8_t* cr) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[x];
        cb[x] = ChromaSample<kPixelShift>(cbWeights, Red(p), Green(p), Blue(p));
        cr[x] = ChromaSample<kPixelShift>(crWeights, Red(p), Green(p), Blue(p));
    }
}

// Half chroma's sums take a pair of columns at once: the pair's two words
// as one 64-bit number (column 2k in the low half), red and blue, or green,
// masked out into 16-bit fields. The filter's twelve taps add up to 32 x 255
// at most, so no field carries into the next and one addition makes four
// sums.
using Pair = std::uint64_t;
constexpr Pair kRedBlueFields = 0x00FF00FF00FF00FFu;
constexpr Pair kGreenFields = 0x000000FF000000FFu;
static_assert(std::endian::native == std::endian::little, "a pair's first word is its low half");

constexpr Pair RedBlue(Pair pair) {
    return pair & kRedBlueFields;
}
constexpr Pair GreenAlone(Pair pair) {
    return (pair >> kGreenShift) & kGreenFields;
}

// The sums of the four rows of a chroma row, weighted 1, 3, 3, 1, column by
// column, red and blue side by side in one word, green in one of its own,
// and split by the columns' parity so that the horizontal taps read them
// in order: even[k] is column 2k, odd[k] column 2k - 1, odd[0] column 0
// again, and for an odd width odd[chromaWidth] the last column again: the
// frame's edge columns repeated.
struct ColumnSums {
    std::uint32_t* evenRedBlue;
    std::uint32_t* oddRedBlue;
    std::uint32_t* evenGreen;
    std::uint32_t* oddGreen;
};

struct FourRows {
    const std::uint32_t* above;
    const std::uint32_t* top;
    const std::uint32_t* bottom;
    const std::uint32_t* below;
};

// Columns 2k and 2k + 1 of a row.
[[gnu::always_inline]] inline Pair PairAt(const std::uint32_t* row, std::size_t k) {
    Pair pair = 0;
    std::memcpy(&pair, row + 2 * k, sizeof(pair));
    return pair;
}

template <Pair (*kPart)(Pair)>
[[gnu::always_inline]] inline Pair Vertical(const FourRows& rows, std::size_t k) {
    return kPart(PairAt(rows.above, k)) +
           3 * (kPart(PairAt(rows.top, k)) + kPart(PairAt(rows.bottom, k))) +
           kPart(PairAt(rows.below, k));
}

// One part of the words (red and blue, or green): a loop per part keeps the
// stores few enough for the compiler to vectorise it.
template <Pair (*kPart)(Pair)>
[[gnu::always_inline]] inline void SumColumnsOf(const FourRows& rows, std::size_t width,
                                                std::uint32_t* even, std::uint32_t* odd) {
    const std::size_t pairs = width / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        const Pair sums = Vertical<kPart>(rows, k);
        even[k] = static_cast<std::uint32_t>(sums);
        odd[k + 1] = static_cast<std::uint32_t>(sums >> 32);
    }
    if (width % 2 != 0) {
        // The last column alone, in the low half of a pair.
        const std::size_t last = width - 1;
        const FourRows column{rows.above + last, rows.top + last, rows.bottom + last,
                              rows.below + last};
        const auto part = [&](const std::uint32_t* row) { return kPart(*row); };
        even[pairs] = static_cast<std::uint32_t>(
            part(column.above) + 3 * (part(column.top) + part(column.bottom)) + part(column.below));
        odd[pairs + 1] = even[pairs];
    }
    odd[0] = even[0];
}

// Sample k from columns 2k - 1, 2k and 2k + 1 weighted 1, 2, 1.
[[gnu::always_inline]] inline void HalfChromaRow(const ColumnSums& sums, std::size_t chromaWidth,
                                                 SampleWeights cbWeights, SampleWeights crWeights,
                                                 std::uint8_t* cb, std::uint8_t* cr) {
    // Local copies: stores to the planes could otherwise change them.
    const auto [evenRedBlue, oddRedBlue, evenGreen, oddGreen] = sums;
    for (std::size_t k = 0; k < chromaWidth; ++k) {
        const std::uint32_t redBlue = oddRedBlue[k] + 2 * evenRedBlue[k] + oddRedBlue[k + 1];
        const auto r = static_cast<std::int32_t>(redBlue >> 16);
        const auto b = static_cast<std::int32_t>(redBlue & 0xFFFFu);
        const auto g = static_cast<std::int32_t>(oddGreen[k] + 2 * evenGreen[k] + oddGreen[k + 1]);
        cb[k] = ChromaSample<kFilteredShift>(cbWeights, r, g, b);
        cr[k] = ChromaSample<kFilteredShift>(crWeights, r, g, b);
    }
}

struct PlanePointers {
    std::uint8_t* y;
    std::uint8_t* cb;
    std::uint8_t* cr;
    std::uint8_t* alpha;  // null when alpha is dropped
};

MORVANE_VECTOR_CLONES void ConvertFull(const std::uint32_t* pixels, std::size_t width,
                                       std::size_t height, const MatrixWeights& weights,
                                       PlanePointers out) {
    for (std::size_t row = 0; row < height; ++row) {
        const std::uint32_t* line = pixels + row * width;
        LumaRow(line, width, weights.y, out.y + row * width);
        if (out.alpha != nullptr) {
            AlphaRow(line, width, out.alpha + row * width);
        }
        FullChromaRow(line, width, weights.cb, weights.cr, out.cb + row * width,
                      out.cr + row * width);
    }
}

// Chroma row j filters rows 2j-1 to 2j+2 and lies beside luma rows 2j and
// 2j+1: one pass over the frame, each row read while it is in the cache.
MORVANE_VECTOR_CLONES void ConvertHalf(const std::uint32_t* pixels, std::size_t width,
                                       std::size_t height, const MatrixWeights& pixel,
                                       const MatrixWeights& filtered, const ColumnSums& sums,
                                       PlanePointers out) {
    const std::size_t chromaWidth = (width + 1) / 2;
    const std::size_t chromaHeight = (height + 1) / 2;
    const auto row = [&](std::size_t index) {
        return pixels + std::min(index, height - 1) * width;
    };
    for (std::size_t j = 0; j < chromaHeight; ++j) {
        const std::size_t top = 2 * j;
        for (std::size_t luma = top; luma < std::min(top + 2, height); ++luma) {
            LumaRow(row(luma), width, pixel.y, out.y + luma * width);
            if (out.alpha != nullptr) {
                AlphaRow(row(luma), width, out.alpha + luma * width);
            }
        }
        const FourRows rows{row(top == 0 ? 0 : top - 1), row(top), row(top + 1), row(top + 2)};
        SumColumnsOf<RedBlue>(rows, width, sums.evenRedBlue, sums.oddRedBlue);
        SumColumnsOf<GreenAlone>(rows, width, sums.evenGreen, sums.oddGreen);
        HalfChromaRow(sums, chromaWidth, filtered.cb, filtered.cr, out.cb + j * chromaWidth,
                      out.cr + j * chromaWidth);
    }
}

// Each of ColumnSums' arrays: a sum for each pair of columns, and two more
// for the edges.
std::size_t ColumnSumsLength(std::int32_t width) {
    return static_cast<std::size_t>(width) / 2 + 2;
}

std::size_t ChromaSide(std::int32_t side, Chroma chroma) {
    const auto whole = static_cast<std::size_t>(side);
    return chroma == Chroma::Half ? (whole + 1) / 2 : whole;
}

// The bytes of a plane at this resolution.
std::size_t PlaneBytes(FrameSize size, Chroma chroma) {
    return ChromaSide(size.width, chroma) * ChromaSide(size.height, chroma);
}

// The planes at the frame's own resolution: Y, and alpha where kept.
std::size_t FullPlanes(AlphaPlane alpha) {
    return alpha == AlphaPlane::Kept ? 2 : 1;
}

}  // namespace

YuvConverter::YuvConverter(FrameSize size, YuvMatrix matrix, Chroma chroma, AlphaPlane alpha)
    : size_(size),
      chroma_(chroma),
      alpha_(alpha),
      pixel_(WeightsOf(matrix, kPixelShift)),
      filtered_(WeightsOf(matrix, kFilteredShift)),
      planes_(FullPlanes(alpha) * PlaneBytes(size, Chroma::Full) + 2 * PlaneBytes(size, chroma)),
      columnSums_(chroma == Chroma::Half ? 4 * ColumnSumsLength(size.width) : 0) {}

std::span<const std::uint8_t> YuvConverter::Convert(std::span<const std::uint32_t> pixels) {
    const auto width = static_cast<std::size_t>(size_.width);
    const auto height = static_cast<std::size_t>(size_.height);
    if (pixels.size() != width * height) {
        throw std::invalid_argument("frame size differs from the converter's");
    }
    const std::size_t chromaBytes = PlaneBytes(size_, chroma_);
    std::uint8_t* const cb = planes_.data() + width * height;
    std::uint8_t* const cr = cb + chromaBytes;
    const PlanePointers out{planes_.data(), cb, cr,
                            alpha_ == AlphaPlane::Kept ? cr + chromaBytes : nullptr};
    if (chroma_ == Chroma::Full) {
        ConvertFull(pixels.data(), width, height, pixel_, out);
    } else {
        std::uint32_t* sums = columnSums_.data();
        const std::size_t length = ColumnSumsLength(size_.width);
        ConvertHalf(pixels.data(), width, height, pixel_, filtered_,
                    ColumnSums{sums, sums + length, sums + 2 * length, sums + 3 * length}, out);
    }
    return planes_;
}

}  // namespace morvane::host
