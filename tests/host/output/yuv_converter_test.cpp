// The host's conversion of canvas words to Y'CbCr planes, against the
// matrices' published coefficients computed here in double precision.
#include "host/output/yuv_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace morvane::host {
namespace {

struct Yuv {
    double y = 0;
    double cb = 0;
    double cr = 0;
};

// Limited-range 8-bit Y'CbCr of an sRGB colour 0xAARRGGBB.
Yuv Reference(std::uint32_t colour, YuvMatrix matrix) {
    const double kr = matrix == YuvMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == YuvMatrix::Bt709 ? 0.0722 : 0.114;
    const double r = ((colour >> 16) & 0xFFu) / 255.0;
    const double g = ((colour >> 8) & 0xFFu) / 255.0;
    const double b = (colour & 0xFFu) / 255.0;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    return {16 + 219 * y, 128 + 224 * (b - y) / (2 * (1 - kb)),
            128 + 224 * (r - y) / (2 * (1 - kr))};
}

// A frame's planes, as the pipe carries them.
struct Planes {
    std::int32_t width = 0;
    std::int32_t chromaWidth = 0;
    std::int32_t chromaHeight = 0;
    std::vector<std::uint8_t> bytes;
    std::int32_t height = 0;
    bool hasAlpha = false;

    std::uint8_t y(std::int32_t x, std::int32_t row) const { return bytes[At(x, row, width)]; }
    std::uint8_t cb(std::int32_t x, std::int32_t row) const {
        return bytes[LumaBytes() + At(x, row, chromaWidth)];
    }
    std::uint8_t cr(std::int32_t x, std::int32_t row) const {
        return bytes[LumaBytes() + ChromaBytes() + At(x, row, chromaWidth)];
    }
    std::uint8_t alpha(std::int32_t x, std::int32_t row) const {
        return bytes[LumaBytes() + 2 * ChromaBytes() + At(x, row, width)];
    }

  private:
    static std::size_t At(std::int32_t x, std::int32_t row, std::int32_t stride) {
        return static_cast<std::size_t>(x + row * stride);
    }
    std::size_t LumaBytes() const { return static_cast<std::size_t>(width * height); }
    std::size_t ChromaBytes() const { return static_cast<std::size_t>(chromaWidth * chromaHeight); }
};

Planes Convert(const std::vector<std::uint32_t>& pixels, FrameSize size, YuvMatrix matrix,
               Chroma chroma, AlphaPlane alpha = AlphaPlane::Dropped) {
    YuvConverter converter(size, matrix, chroma, alpha);
    const std::span<const std::uint8_t> bytes = converter.Convert(pixels);
    Planes planes;
    planes.width = size.width;
    planes.height = size.height;
    planes.hasAlpha = alpha == AlphaPlane::Kept;
    const std::int32_t shift = chroma == Chroma::Half ? 1 : 0;
    planes.chromaWidth = (size.width + shift) >> shift;
    planes.chromaHeight = (size.height + shift) >> shift;
    planes.bytes.assign(bytes.begin(), bytes.end());
    EXPECT_EQ(planes.bytes.size(),
              static_cast<std::size_t>((planes.hasAlpha ? 2 : 1) * size.width * size.height +
                                       2 * planes.chromaWidth * planes.chromaHeight));
    return planes;
}

struct FlatCase {
    std::uint32_t colour;
    YuvMatrix matrix;
    Chroma chroma;
};

void PrintTo(const FlatCase& c, std::ostream* out) {
    *out << std::hex << c.colour << (c.matrix == YuvMatrix::Bt709 ? " BT.709" : " BT.601")
         << (c.chroma == Chroma::Half ? " 420" : " 444");
}

class FlatFrames : public ::testing::TestWithParam<FlatCase> {};

// Every sample of a flat frame rounds the exact value. The width, 34, is no
// multiple of a vector's pixels, so every row ends in a partial vector.
TEST_P(FlatFrames, EverySampleIsTheMatrixValueRounded) {
    const FlatCase& c = GetParam();
    const FrameSize size{34, 6};
    const Planes planes =
        Convert(std::vector<std::uint32_t>(34 * 6, c.colour), size, c.matrix, c.chroma);
    const Yuv want = Reference(c.colour, c.matrix);
    for (std::int32_t row = 0; row < size.height; ++row) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            ASSERT_LE(std::abs(planes.y(x, row) - want.y), 0.5 + 1e-9) << x << "," << row;
        }
    }
    for (std::int32_t row = 0; row < planes.chromaHeight; ++row) {
        for (std::int32_t x = 0; x < planes.chromaWidth; ++x) {
            ASSERT_LE(std::abs(planes.cb(x, row) - want.cb), 0.5 + 1e-9) << x << "," << row;
            ASSERT_LE(std::abs(planes.cr(x, row) - want.cr), 0.5 + 1e-9) << x << "," << row;
        }
    }
}

constexpr std::uint32_t kColours[] = {
    // The module's colours, white, black and greys near the ends and the middle.
    0xFF00C0FF, 0xFFFFC000, 0xFF505050, 0xFFFFFFFF, 0xFF000000, 0xFF010101, 0xFF7F7F7F, 0xFF808080,
    0xFFFEFEFE,
    // The primaries and secondaries.
    0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00,
    // Alpha does not change the colour.
    0x8000C0FF, 0x00FFFFFF};

std::vector<FlatCase> FlatCases() {
    std::vector<FlatCase> cases;
    for (const std::uint32_t colour : kColours) {
        for (const YuvMatrix matrix : {YuvMatrix::Bt601, YuvMatrix::Bt709}) {
            for (const Chroma chroma : kChromas) {
                cases.push_back({colour, matrix, chroma});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Colours, FlatFrames, ::testing::ValuesIn(FlatCases()));

// Four quadrants of different colours: a row or plane out of place shows.
TEST(YuvConverter, QuadrantsLandInTheirPlacesOfEveryPlane) {
    const FrameSize size{66, 20};
    constexpr std::uint32_t kQuadrants[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::vector<std::uint32_t> pixels;
    for (std::int32_t row = 0; row < size.height; ++row) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            pixels.push_back(kQuadrants[(x < 33 ? 0 : 1) + (row < 10 ? 0 : 2)]);
        }
    }
    for (const Chroma chroma : kChromas) {
        const Planes planes = Convert(pixels, size, YuvMatrix::Bt709, chroma);
        const std::int32_t shift = chroma == Chroma::Half ? 1 : 0;
        for (std::size_t q = 0; q < 4; ++q) {
            // Well inside the quadrant, away from the filtered edges.
            const std::int32_t x = q % 2 == 0 ? 8 : 56;
            const std::int32_t row = q < 2 ? 3 : 16;
            const Yuv want = Reference(kQuadrants[q], YuvMatrix::Bt709);
            EXPECT_NEAR(planes.y(x, row), want.y, 0.5) << q;
            EXPECT_NEAR(planes.cb(x >> shift, row >> shift), want.cb, 0.5) << q;
            EXPECT_NEAR(planes.cr(x >> shift, row >> shift), want.cr, 0.5) << q;
        }
    }
}

// A one-pixel line of the module's left colour on black: full chroma keeps
// its colour at the line; half chroma shares one colour sample among two
// columns and two rows, so the line's colour comes out far weaker.
TEST(YuvConverter, FullChromaKeepsAOnePixelLinesColour) {
    const FrameSize size{32, 8};
    constexpr std::uint32_t kLine = 0xFF00C0FF;
    std::vector<std::uint32_t> pixels(32 * 8, 0xFF000000);
    for (std::int32_t row = 0; row < size.height; ++row) {
        pixels[static_cast<std::size_t>(17 + row * size.width)] = kLine;
    }
    const Yuv want = Reference(kLine, YuvMatrix::Bt709);
    const Planes full = Convert(pixels, size, YuvMatrix::Bt709, Chroma::Full);
    EXPECT_NEAR(full.cb(17, 4), want.cb, 0.5);
    EXPECT_NEAR(full.cr(17, 4), want.cr, 0.5);
    const Planes half = Convert(pixels, size, YuvMatrix::Bt709, Chroma::Half);
    for (const std::int32_t x : {8, 9}) {
        EXPECT_LT(std::abs(half.cr(x, 2) - 128), std::abs(want.cr - 128) * 0.75) << x;
    }
}

// Every grey level in one frame: Y rounds the exact value, and however the
// chroma filter mixes neighbouring greys, Cb and Cr stay exactly at 128.
TEST(YuvConverter, GreysHaveExactLumaAndNeutralChroma) {
    const FrameSize size{256, 4};
    std::vector<std::uint32_t> pixels;
    for (std::int32_t row = 0; row < size.height; ++row) {
        for (std::uint32_t level = 0; level < 256; ++level) {
            pixels.push_back(0xFF000000u | level * 0x010101u);
        }
    }
    for (const YuvMatrix matrix : {YuvMatrix::Bt601, YuvMatrix::Bt709}) {
        for (const Chroma chroma : kChromas) {
            const Planes planes = Convert(pixels, size, matrix, chroma);
            for (std::int32_t x = 0; x < size.width; ++x) {
                const Yuv want = Reference(pixels[static_cast<std::size_t>(x)], matrix);
                ASSERT_EQ(planes.y(x, 1), std::lround(want.y)) << x;
            }
            for (std::int32_t row = 0; row < planes.chromaHeight; ++row) {
                for (std::int32_t x = 0; x < planes.chromaWidth; ++x) {
                    ASSERT_EQ(planes.cb(x, row), 128) << x << "," << row;
                    ASSERT_EQ(planes.cr(x, row), 128) << x << "," << row;
                }
            }
        }
    }
}

// The planes of a frame in exact arithmetic, before rounding. Half chroma
// is filtered bilinearly at half size around each sample's site, the left
// column of its pair and between its two rows: columns 2k-1, 2k, 2k+1
// weighted 1/4, 1/2, 1/4, rows 2j-1 to 2j+2 weighted 1/8, 3/8, 3/8, 1/8,
// the frame's edge pixels repeated beyond it.
struct ExactPlanes {
    std::int32_t chromaWidth = 0;
    std::int32_t chromaHeight = 0;
    std::vector<double> y;
    std::vector<double> cb;
    std::vector<double> cr;
};

ExactPlanes Exact(const std::vector<std::uint32_t>& pixels, FrameSize size, YuvMatrix matrix,
                  Chroma chroma) {
    ExactPlanes exact;
    std::vector<Yuv> full;
    for (const std::uint32_t colour : pixels) {
        full.push_back(Reference(colour, matrix));
        exact.y.push_back(full.back().y);
    }
    if (chroma == Chroma::Full) {
        exact.chromaWidth = size.width;
        exact.chromaHeight = size.height;
        for (const Yuv& sample : full) {
            exact.cb.push_back(sample.cb);
            exact.cr.push_back(sample.cr);
        }
        return exact;
    }
    exact.chromaWidth = (size.width + 1) / 2;
    exact.chromaHeight = (size.height + 1) / 2;
    constexpr double kColumnWeights[] = {0.25, 0.5, 0.25};
    constexpr double kRowWeights[] = {0.125, 0.375, 0.375, 0.125};
    for (std::int32_t j = 0; j < exact.chromaHeight; ++j) {
        for (std::int32_t k = 0; k < exact.chromaWidth; ++k) {
            double cb = 0;
            double cr = 0;
            for (std::int32_t dy = -1; dy <= 2; ++dy) {
                const std::int32_t row = std::clamp(2 * j + dy, 0, size.height - 1);
                for (std::int32_t dx = -1; dx <= 1; ++dx) {
                    const std::int32_t x = std::clamp(2 * k + dx, 0, size.width - 1);
                    const double weight = kRowWeights[dy + 1] * kColumnWeights[dx + 1];
                    const Yuv& sample = full[static_cast<std::size_t>(x + row * size.width)];
                    cb += weight * sample.cb;
                    cr += weight * sample.cr;
                }
            }
            exact.cb.push_back(cb);
            exact.cr.push_back(cr);
        }
    }
    return exact;
}

// Random words (alpha too) from a fixed seed.
std::vector<std::uint32_t> RandomWords(FrameSize size) {
    std::mt19937 random(static_cast<std::uint32_t>(size.width * 7919 + size.height));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width * size.height));
    for (std::uint32_t& pixel : pixels) {
        pixel = static_cast<std::uint32_t>(random());
    }
    return pixels;
}

// The module's picture in small: black, with one-pixel strokes in its
// three colours (the ball's with its alpha of 0x80) running down and
// sideways.
std::vector<std::uint32_t> ModuleStrokes(FrameSize size) {
    constexpr std::uint32_t kInks[] = {0x80505050u, 0xFF00C0FFu, 0xFFFFC000u};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width * size.height),
                                      0xFF000000u);
    std::mt19937 random(7);
    for (std::size_t stroke = 0; stroke < pixels.size() / 20; ++stroke) {
        std::size_t at = random() % pixels.size();
        for (int step = 0; step < 8 && at < pixels.size(); ++step) {
            pixels[at] = kInks[stroke % 3];
            at += static_cast<std::size_t>(size.width) + random() % 3 - 1;
        }
    }
    return pixels;
}

// The same strokes over a transparent background, as --transparent draws
// them: alpha 0, 0x80 and 0xFF side by side.
std::vector<std::uint32_t> ModuleStrokesOnClear(FrameSize size) {
    std::vector<std::uint32_t> pixels = ModuleStrokes(size);
    std::replace(pixels.begin(), pixels.end(), 0xFF000000u, 0x00000000u);
    return pixels;
}

struct FrameCase {
    const char* name;
    FrameSize size;
    std::vector<std::uint32_t> (*make)(FrameSize);
};

// Odd and even sides, single rows and columns, and widths that leave a
// partial vector at the end of each row. The host's videos have even sides;
// the converter takes any.
constexpr FrameCase kFrameCases[] = {{"Random1x1", {1, 1}, RandomWords},
                                     {"Random1x6", {1, 6}, RandomWords},
                                     {"Random5x1", {5, 1}, RandomWords},
                                     {"Random2x2", {2, 2}, RandomWords},
                                     {"Random7x5", {7, 5}, RandomWords},
                                     {"Random34x6", {34, 6}, RandomWords},
                                     {"Random61x33", {61, 33}, RandomWords},
                                     {"Random130x10", {130, 10}, RandomWords},
                                     {"Module97x41", {97, 41}, ModuleStrokes},
                                     {"Module98x42", {98, 42}, ModuleStrokes},
                                     {"Module320x180", {320, 180}, ModuleStrokes},
                                     {"Module321x181", {321, 181}, ModuleStrokes},
                                     {"Clear97x41", {97, 41}, ModuleStrokesOnClear},
                                     {"Clear320x180", {320, 180}, ModuleStrokesOnClear}};

using ConvertedCase = std::tuple<FrameCase, YuvMatrix, Chroma, AlphaPlane>;

class ConvertedFrames : public ::testing::TestWithParam<ConvertedCase> {};

// The largest distance from the exact value a rounded sample may have: half
// a level for the rounding, and 1/64 for the arithmetic before it.
constexpr double kRoundedWithin = 0.5 + 1.0 / 64;

// Each sample rounds its exact value, give or take 1/64 of a level, so it
// is within 1 of the correctly rounded value. A wrong coefficient, tap,
// site or edge moves samples of these frames by whole levels. A kept alpha
// plane holds each word's alpha byte exactly.
TEST_P(ConvertedFrames, EverySampleRoundsItsExactValue) {
    const auto& [frame, matrix, chroma, alpha] = GetParam();
    const std::vector<std::uint32_t> pixels = frame.make(frame.size);
    const Planes planes = Convert(pixels, frame.size, matrix, chroma, alpha);
    const ExactPlanes exact = Exact(pixels, frame.size, matrix, chroma);
    ASSERT_EQ(planes.chromaWidth, exact.chromaWidth);
    ASSERT_EQ(planes.chromaHeight, exact.chromaHeight);
    for (std::int32_t row = 0; row < frame.size.height; ++row) {
        for (std::int32_t x = 0; x < frame.size.width; ++x) {
            const double want = exact.y[static_cast<std::size_t>(x + row * frame.size.width)];
            ASSERT_LE(std::abs(planes.y(x, row) - want), kRoundedWithin)
                << "Y at " << x << "," << row << ": " << want;
            if (planes.hasAlpha) {
                ASSERT_EQ(planes.alpha(x, row),
                          pixels[static_cast<std::size_t>(x + row * frame.size.width)] >> 24)
                    << "alpha at " << x << "," << row;
            }
        }
    }
    for (std::int32_t row = 0; row < exact.chromaHeight; ++row) {
        for (std::int32_t x = 0; x < exact.chromaWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(x + row * exact.chromaWidth);
            ASSERT_LE(std::abs(planes.cb(x, row) - exact.cb[at]), kRoundedWithin)
                << "Cb at " << x << "," << row << ": " << exact.cb[at];
            ASSERT_LE(std::abs(planes.cr(x, row) - exact.cr[at]), kRoundedWithin)
                << "Cr at " << x << "," << row << ": " << exact.cr[at];
        }
    }
}

std::string ConvertedCaseName(const ::testing::TestParamInfo<ConvertedCase>& info) {
    const auto& [frame, matrix, chroma, alpha] = info.param;
    return std::string(frame.name) + (matrix == YuvMatrix::Bt709 ? "Bt709" : "Bt601") +
           (chroma == Chroma::Half ? "Half" : "Full") + (alpha == AlphaPlane::Kept ? "Alpha" : "");
}

INSTANTIATE_TEST_SUITE_P(Frames, ConvertedFrames,
                         ::testing::Combine(::testing::ValuesIn(kFrameCases),
                                            ::testing::Values(YuvMatrix::Bt601, YuvMatrix::Bt709),
                                            ::testing::ValuesIn(kChromas),
                                            ::testing::Values(AlphaPlane::Dropped,
                                                              AlphaPlane::Kept)),
                         ConvertedCaseName);

TEST(YuvConverter, RefusesAFrameOfAnotherSize) {
    YuvConverter converter({16, 16}, YuvMatrix::Bt601, Chroma::Half);
    const std::vector<std::uint32_t> pixels(16 * 15);
    EXPECT_THROW(converter.Convert(pixels), std::invalid_argument);
}

}  // namespace
}  // namespace morvane::host
