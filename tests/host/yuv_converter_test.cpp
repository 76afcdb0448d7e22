// The host's conversion of canvas words to Y'CbCr planes, against the
// matrices' published coefficients computed here in double precision.
#include "host/output/yuv_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace morvane::host {
namespace {

// Kept as unrounded doubles, so that a test can measure how far a converted byte lies from the
// exact value.
struct Yuv {
    double y = 0;
    double cb = 0;
    double cr = 0;
};

// Limited-range 8-bit Y'CbCr of an sRGB colour 0xAARRGGBB.
Yuv Reference(std::uint32_t colour, YuvMatrix matrix) {
    // Only the red and blue weights are needed, since the three weights add up to 1 and green gets
    // the rest.
    const double kr = matrix == YuvMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == YuvMatrix::Bt709 ? 0.0722 : 0.114;
    const double r = ((colour >> 16) & 0xFFu) / 255.0;
    const double g = ((colour >> 8) & 0xFFu) / 255.0;
    const double b = (colour & 0xFFu) / 255.0;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    // Luma spans 16 to 235 and chroma 16 to 240 around 128. The divisors bring each colour
    // difference into -0.5 to 0.5. For pure blue in BT.709, y is 0.0722 and b - y is 0.9278, so Cb
    // is 128 + 224 * 0.5 = 240.
    return {16 + 219 * y, 128 + 224 * (b - y) / (2 * (1 - kb)),
            128 + 224 * (r - y) / (2 * (1 - kr))};
}

// A frame's planes, as the pipe carries them.
struct Planes {
    std::int32_t width = 0;
    std::int32_t chromaWidth = 0;
    std::int32_t chromaHeight = 0;
    // The Y plane, then Cb, then Cr, each with its rows packed without padding. A 34x6 frame with
    // half chroma has 204 luma bytes and 17x3 = 51 bytes per chroma plane, so Cb starts at 204, Cr
    // at 255, and the total is 306.
    std::vector<std::uint8_t> bytes;
    std::int32_t height = 0;

    std::uint8_t y(std::int32_t x, std::int32_t row) const { return bytes[At(x, row, width)]; }
    // Takes chroma coordinates, not pixel coordinates; with half chroma the caller must halve both
    // first.
    std::uint8_t cb(std::int32_t x, std::int32_t row) const {
        return bytes[LumaBytes() + At(x, row, chromaWidth)];
    }
    std::uint8_t cr(std::int32_t x, std::int32_t row) const {
        return bytes[LumaBytes() + ChromaBytes() + At(x, row, chromaWidth)];
    }

  private:
    static std::size_t At(std::int32_t x, std::int32_t row, std::int32_t stride) {
        return static_cast<std::size_t>(x + row * stride);
    }
    std::size_t LumaBytes() const { return static_cast<std::size_t>(width * height); }
    std::size_t ChromaBytes() const { return static_cast<std::size_t>(chromaWidth * chromaHeight); }
};

Planes Convert(const std::vector<std::uint32_t>& pixels, FrameSize size, YuvMatrix matrix,
               Chroma chroma) {
    YuvConverter converter(size, matrix, chroma);
    // The span only views the bytes, and the converter is local to this function, so they are
    // copied into the planes before it returns.
    const std::span<const std::uint8_t> bytes = converter.Convert(pixels);
    Planes planes;
    planes.width = size.width;
    planes.height = size.height;
    // Half chroma halves both sides rounding up, so widths 33 and 34 both give 17 columns. With a
    // shift of 0 the size stays as it is.
    const std::int32_t shift = chroma == Chroma::Half ? 1 : 0;
    planes.chromaWidth = (size.width + shift) >> shift;
    planes.chromaHeight = (size.height + shift) >> shift;
    planes.bytes.assign(bytes.begin(), bytes.end());
    EXPECT_EQ(planes.bytes.size(),
              static_cast<std::size_t>(size.width * size.height +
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
// multiple of zimg's alignment, so the planes' rows are moved together.
TEST_P(FlatFrames, EverySampleIsTheMatrixValueRounded) {
    const FlatCase& c = GetParam();
    const FrameSize size{34, 6};
    const Planes planes =
        Convert(std::vector<std::uint32_t>(34 * 6, c.colour), size, c.matrix, c.chroma);
    const Yuv want = Reference(c.colour, c.matrix);
    for (std::int32_t row = 0; row < size.height; ++row) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            // Correct rounding to a byte is at most 0.5 away from the exact value; the tiny extra
            // allows for floating-point error at a tie. ASSERT stops at the first bad sample
            // instead of reporting the whole plane.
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

// The last entry has the red, green and blue of the first but another alpha, so both must give the
// same samples. Greys, white and black have neutral chroma, 128.
constexpr std::uint32_t kColours[] = {0xFF00C0FF, 0xFFFFC000, 0xFF505050, 0xFFFFFFFF, 0xFF000000,
                                      0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                      // Alpha is dropped.
                                      0x8000C0FF};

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

// The cases are built during static initialisation; kColours is constexpr and so is ready by then.
INSTANTIATE_TEST_SUITE_P(Colours, FlatFrames, ::testing::ValuesIn(FlatCases()));

// Four quadrants of different colours: a row or plane out of place shows.
TEST(YuvConverter, QuadrantsLandInTheirPlacesOfEveryPlane) {
    // The vertical edge at 33 is odd, so with half chroma one column covers pixels 32 and 33 and
    // mixes two quadrants.
    const FrameSize size{66, 20};
    constexpr std::uint32_t kQuadrants[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::vector<std::uint32_t> pixels;
    for (std::int32_t row = 0; row < size.height; ++row) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            // The column adds 0 or 1 and the row 0 or 2: red and green on top, blue and white
            // below. Pixel 40 of row 12 gives 1 + 2 = 3, white.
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
            // The shift turns the pixel position into a chroma position: with half chroma, pixel
            // 56 of row 16 is read at column 28 of row 8.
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
    // Pixel 17 belongs to half-chroma column 8; the neighbouring column is checked too, so the
    // colour cannot just have moved there.
    for (const std::int32_t x : {8, 9}) {
        // Black has a Cr of 128, so the distance from 128 measures how much colour is left. The
        // line's exact Cr is about 41, a distance of 87, and the half-chroma samples must stay
        // within about 65.
        EXPECT_LT(std::abs(half.cr(x, 2) - 128), std::abs(want.cr - 128) * 0.75) << x;
    }
}

TEST(YuvConverter, RefusesAFrameOfAnotherSize) {
    YuvConverter converter({16, 16}, YuvMatrix::Bt601, Chroma::Half);
    // One row short: 240 pixels where the converter was made for 256. The converter is built
    // outside EXPECT_THROW, so only the conversion may raise the expected exception.
    const std::vector<std::uint32_t> pixels(16 * 15);
    EXPECT_THROW(converter.Convert(pixels), std::invalid_argument);
}

}  // namespace
}  // namespace morvane::host
