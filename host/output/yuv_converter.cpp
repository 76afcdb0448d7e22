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

// Each of the planes' sides: chroma's is half the frame's, rounded up, for
// half chroma.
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

// Where the alpha byte lies in a 0xAARRGGBB word.
constexpr unsigned kAlphaShift = 24;

// The words' alpha bytes, which no matrix touches.
void AlphaRow(const std::uint32_t* pixels, std::size_t width, std::uint8_t* out) {
    for (std::size_t x = 0; x < width; ++x) {
        out[x] = static_cast<std::uint8_t>(pixels[x] >> kAlphaShift);
    }
}

// Pairs of differences (two int16 each) are stored as int16 arrays.
constexpr std::size_t kPair = 2;

}  // namespace

YuvConverter::YuvConverter(FrameSize size, YuvMatrix matrix, Chroma chroma, AlphaPlane alpha,
                           const RowKernels& rows)
    : size_(size),
      chroma_(chroma),
      rows_(rows),
      alpha_(alpha),
      pixel_(WeightsOf(matrix, kPixelShift)),
      filtered_(WeightsOf(matrix, kFilteredShift)),
      planeBytes_(FullPlanes(alpha) * PlaneBytes(size, Chroma::Full) +
                  2 * PlaneBytes(size, chroma)),
      differences_(kPair * (static_cast<std::size_t>(size.width) + 2)),
      columnSums_(chroma == Chroma::Half ? 4 * kPair * ChromaSide(size.width, chroma) : 0) {}

void YuvConverter::Convert(std::span<const std::uint32_t> pixels, std::span<std::uint8_t> planes) {
    const auto width = static_cast<std::size_t>(size_.width);
    const auto height = static_cast<std::size_t>(size_.height);
    if (pixels.size() != width * height) {
        throw std::invalid_argument("frame size differs from the converter's");
    }
    if (planes.size() != planeBytes_) {
        throw std::invalid_argument("planes' size differs from the converter's");
    }
    const std::size_t chromaBytes = PlaneBytes(size_, chroma_);
    std::uint8_t* const cb = planes.data() + width * height;
    std::uint8_t* const cr = cb + chromaBytes;
    const Planes out{planes.data(), cb, cr,
                     alpha_ == AlphaPlane::Kept ? cr + chromaBytes : nullptr};
    if (chroma_ == Chroma::Full) {
        ConvertFull(pixels.data(), out);
    } else {
        ConvertHalf(pixels.data(), out);
    }
}

std::span<const std::uint8_t> YuvConverter::Convert(std::span<const std::uint32_t> pixels) {
    planes_.resize(planeBytes_);
    Convert(pixels, planes_);
    return planes_;
}

void YuvConverter::RepeatEdgeDifferences() {
    const std::size_t width = static_cast<std::size_t>(size_.width);
    std::int16_t* row = differences();
    std::copy_n(row, kPair, row - kPair);
    std::copy_n(row + kPair * (width - 1), kPair, row + kPair * width);
}

void YuvConverter::LumaRow(const std::uint32_t* pixels, std::size_t row, const Planes& out) {
    const auto width = static_cast<std::size_t>(size_.width);
    const std::size_t at = row * width;
    rows_.luma(pixels + at, width, pixel_.y, out.y + at, differences());
    if (out.alpha != nullptr) {
        AlphaRow(pixels + at, width, out.alpha + at);
    }
}

void YuvConverter::ConvertFull(const std::uint32_t* pixels, const Planes& out) {
    const auto width = static_cast<std::size_t>(size_.width);
    for (std::size_t row = 0; row < static_cast<std::size_t>(size_.height); ++row) {
        LumaRow(pixels, row, out);
        const std::size_t at = row * width;
        rows_.fullChroma(differences(), width, pixel_, out.cb + at, out.cr + at);
    }
}

// Chroma row j filters rows 2j-1 to 2j+2. Each row is read once, when the
// first chroma row that needs it comes: its luma made, and its column sums
// kept for the chroma rows after, which need the last four.
void YuvConverter::ConvertHalf(const std::uint32_t* pixels, const Planes& out) {
    const auto height = static_cast<std::size_t>(size_.height);
    const std::size_t chromaWidth = ChromaSide(size_.width, chroma_);
    const std::size_t chromaHeight = ChromaSide(size_.height, chroma_);
    const auto sumsOf = [&](std::size_t row) {
        return columnSums_.data() + (row % 4) * kPair * chromaWidth;
    };
    std::size_t rowsRead = 0;
    const auto readUpTo = [&](std::size_t last) {
        for (; rowsRead <= last; ++rowsRead) {
            LumaRow(pixels, rowsRead, out);
            RepeatEdgeDifferences();
            rows_.columns(differences(), chromaWidth, sumsOf(rowsRead));
        }
    };
    // Rows beyond the frame's edges are its edge rows again.
    const auto sums = [&](std::size_t row) { return sumsOf(std::min(row, height - 1)); };
    for (std::size_t j = 0; j < chromaHeight; ++j) {
        const std::size_t top = 2 * j;
        readUpTo(std::min(top + 2, height - 1));
        const SumRows rows{sums(top == 0 ? 0 : top - 1), sums(top), sums(top + 1), sums(top + 2)};
        rows_.halfChroma(rows, chromaWidth, filtered_, out.cb + j * chromaWidth,
                         out.cr + j * chromaWidth);
    }
}

}  // namespace morvane::host
