// The fences that every Render and raster test relies on do catch what they
// are for: a changed canary word anywhere outside the rectangle, a write
// that reaches a guard page, a read of frame data past byte 1475.
#include "tools/validator/fenced_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>

namespace {

using morvane::testing::BufferLayout;
using morvane::testing::FencedBuffer;
using morvane::testing::GuardedFrameData;
using morvane::testing::PitchVariants;

}  // namespace

namespace morvane::testing {
// GoogleTest finds this through argument-dependent lookup, so it stands in the namespace of
// BufferLayout; in the unnamed one a failing case would not print in this form.
void PrintTo(const BufferLayout& s, std::ostream* out) {
    *out << s.width << "x" << s.height << " pitch " << s.pitch;
}
}  // namespace morvane::testing

namespace {

// Test names may hold only letters, digits and underscores, so a minus sign is spelled out: width
// 7, height 5, pitch -7 becomes "7x5_pitchMinus7". The pitch is widened before it is negated
// because -INT_MIN does not fit in 32 bits.
std::string ShapeName(const testing::TestParamInfo<BufferLayout>& info) {
    const BufferLayout& s = info.param;
    return std::to_string(s.width) + "x" + std::to_string(s.height) + "_pitch" +
           (s.pitch < 0 ? "Minus" + std::to_string(-std::int64_t{s.pitch})
                        : std::to_string(s.pitch));
}

// Word addresses, relative to pixel (0, 0), of the first and the last pixel
// of the rectangle in memory.
std::ptrdiff_t LowestPixel(const BufferLayout& s) {
    // With a negative pitch the last row comes first in memory: for 7x5 at pitch -7 the lowest
    // pixel is at -28 and the highest at 6; at pitch 7 they are at 0 and 34.
    return s.pitch >= 0 ? 0 : std::ptrdiff_t{s.pitch} * (s.height - 1);
}
std::ptrdiff_t HighestPixel(const BufferLayout& s) {
    return (s.pitch >= 0 ? std::ptrdiff_t{s.pitch} * (s.height - 1) : 0) + s.width - 1;
}

class FencedBufferLayout : public testing::TestWithParam<BufferLayout> {};

TEST_P(FencedBufferLayout, PixelsOfTheRectangleAreNoDamage) {
    const FencedBuffer buffer(GetParam());
    std::uint32_t value = 1;
    for (std::int32_t y = 0; y < buffer.height(); ++y) {
        for (std::int32_t x = 0; x < buffer.width(); ++x) {
            // Each pixel gets its own value, so if two rows shared a word, the later write would
            // replace the earlier value and the comparison below would fail.
            buffer.at(x, y) = value++;
        }
    }
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
    const std::vector<std::uint32_t> pixels = buffer.Pixels();
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(GetParam().width * GetParam().height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i], i + 1);  // rows do not overlap
    }
}

TEST_P(FencedBufferLayout, EachWordAroundTheRectangleIsCounted) {
    const BufferLayout shape = GetParam();
    const FencedBuffer buffer(shape);
    std::vector<std::ptrdiff_t> outside = {
        LowestPixel(shape) - 1,   // just before the rectangle in memory
        HighestPixel(shape) + 1,  // just after it
        LowestPixel(shape) - static_cast<std::ptrdiff_t>(FencedBuffer::kMarginWords),
        HighestPixel(shape) + static_cast<std::ptrdiff_t>(FencedBuffer::kMarginWords),
        // Past the leading margin, in the slack before it on the same page.
        LowestPixel(shape) - static_cast<std::ptrdiff_t>(FencedBuffer::kMarginWords) - 1,
    };
    // Unused words between one row's end and the next row's start, whichever way the rows run:
    // width 10 at pitch 13 or -13 gives 3.
    const std::int64_t padding =
        (shape.pitch < 0 ? -std::int64_t{shape.pitch} : shape.pitch) - shape.width;
    // A single row has no gap between rows; the word after it is already listed as HighestPixel +
    // 1.
    if (padding > 0 && shape.height > 1) {
        outside.push_back(LowestPixel(shape) + shape.width);  // row padding
        outside.push_back(LowestPixel(shape) + shape.width + padding - 1);
    }
    for (const std::ptrdiff_t offset : outside) {
        std::uint32_t* word = buffer.pixels() + offset;
        // The old value goes back after each count, so every offset is tested alone and the
        // expected damage stays exactly 1.
        const std::uint32_t saved = *word;
        *word = 0;
        EXPECT_EQ(buffer.CountFenceDamage(), 1u) << "word " << offset;
        *word = saved;
        EXPECT_EQ(buffer.CountFenceDamage(), 0u);
    }
}

TEST_P(FencedBufferLayout, WriteBeyondTheTrailingMarginFaults) {
    const BufferLayout shape = GetParam();
    const FencedBuffer buffer(shape);
    // The trailing margin fills the kMarginWords words after the highest pixel, so this is the
    // first word beyond it.
    std::uint32_t* guard = buffer.pixels() + HighestPixel(shape) + 1 +
                           static_cast<std::ptrdiff_t>(FencedBuffer::kMarginWords);
    // Shows that the address belongs to the buffer's own mapping, so the death below comes from
    // its guard and not from a stray pointer.
    EXPECT_TRUE(buffer.MappingContains(guard));
    // The write happens in a child process, which leaves this one running; volatile keeps the
    // compiler from dropping the store. The empty pattern accepts any output.
    EXPECT_DEATH(*static_cast<volatile std::uint32_t*>(guard) = 1, "");
}

INSTANTIATE_TEST_SUITE_P(Pitches, FencedBufferLayout, testing::ValuesIn([] {
                             std::vector<BufferLayout> shapes = PitchVariants(7, 5);
                             for (const BufferLayout& s : PitchVariants(1, 1)) {
                                 shapes.push_back(s);
                             }
                             // A row takes 1030 * 4 = 4120 bytes, 24 more than a 4096-byte page.
                             shapes.push_back({1030, 3, 1030});  // rows cross page ends
                             return shapes;
                         }()),
                         ShapeName);

TEST(FencedBuffer, EmptyRectangleHasOnlyFence) {
    // Zero and negative sizes come with extreme pitches, so sizing that multiplied them carelessly
    // would overflow.
    for (const BufferLayout shape : {BufferLayout{0, 0, 0}, BufferLayout{-3, 5, INT_MIN},
                                     BufferLayout{5, -3, INT_MAX}, BufferLayout{INT_MAX, 0, 1}}) {
        const FencedBuffer buffer(shape);
        EXPECT_TRUE(buffer.Pixels().empty());
        EXPECT_EQ(buffer.CountFenceDamage(), 0u);
        // With no pixels, even the word that pixels() points to is fence.
        buffer.pixels()[0] = 0;
        EXPECT_EQ(buffer.CountFenceDamage(), 1u);
    }
}

TEST(FencedBuffer, PitchVariantsCoverEveryLayout) {
    const std::vector<BufferLayout> shapes = PitchVariants(10, 4);
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0].pitch, 10);
    EXPECT_GT(shapes[1].pitch, 10);
    EXPECT_EQ(shapes[1].pitch % 2, 1);  // odd padding
    EXPECT_EQ(shapes[2].pitch, -10);
    EXPECT_EQ(shapes[3].pitch, -shapes[1].pitch);
}

TEST(GuardedFrameData, ByteAfter1475Faults) {
    FrameData contents{};
    // A non-zero fill tells copied bytes from fresh zeroed memory.
    std::memset(&contents, 0xA5, sizeof contents);
    const GuardedFrameData data(contents);
    const auto* bytes = reinterpret_cast<const volatile std::uint8_t*>(data.get());
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[MORVANE_FRAME_DATA_BYTES_READ - 1], 0xA5);
    EXPECT_TRUE(data.MappingContains(reinterpret_cast<const std::uint8_t*>(data.get()) +
                                     MORVANE_FRAME_DATA_BYTES_READ));
    EXPECT_DEATH((void)bytes[MORVANE_FRAME_DATA_BYTES_READ], "");
}

TEST(GuardedFrameData, WriteFaults) {
    const GuardedFrameData data(FrameData{});
    // The const is cast away so that the page protection, not the type system, has to stop the
    // write.
    auto* writable = const_cast<volatile std::uint8_t*>(
        reinterpret_cast<const volatile std::uint8_t*>(data.get()));
    EXPECT_DEATH(writable[4] = 1, "");
}

TEST(GuardedFrameData, SetReplacesTheReadableBytes) {
    GuardedFrameData data(FrameData{});
    FrameData next{};
    next.TimeStamp = 0xFFFFFFFFu;
    // The last readable byte, so a copy that stopped short would leave the 0 from construction
    // here.
    next.Spectrum[1][191] = 0x80;  // byte 1475
    data.Set(next);
    EXPECT_EQ(data.get()->TimeStamp, 0xFFFFFFFFu);
    EXPECT_EQ(data.get()->Spectrum[1][191], 0x80);
    // A counter-check: an address outside the mapping must be refused, or the MappingContains
    // checks in the guard tests would prove nothing.
    int onTheStack = 0;
    EXPECT_FALSE(data.MappingContains(&onTheStack));
}

}  // namespace
