// The frame memory the host shares with the module's process: its layout,
// the canary margins that catch a write close outside the buffer, the guard
// regions that catch one further out, and the segment's lifetime.
#include "host/isolation/shared_pixels.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace morvane::host {
namespace {

constexpr std::size_t kWord = sizeof(std::uint32_t);

TEST(SharedPixels, PixelsStartOnAPageBetweenWholeMargins) {
    for (const auto& [width, height] :
         {std::pair{1u, 1u}, std::pair{31u, 17u}, std::pair{1024u, 1u}}) {
        const SharedPixels shared(static_cast<std::int32_t>(width),
                                  static_cast<std::int32_t>(height));
        const PixelsLayout& layout = shared.layout();
        const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const std::uint64_t pixelBytes = std::uint64_t{kWord} * width * height;
        EXPECT_EQ(shared.pixels().size(), std::size_t{width} * height);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shared.pixels().data()) % kMarginBytes, 0u);
        EXPECT_EQ(layout.pixelOffset, kMarginBytes);
        EXPECT_EQ(layout.segmentBytes % page, 0u);
        EXPECT_GE(layout.segmentBytes - layout.pixelOffset - pixelBytes, kMarginBytes);
        EXPECT_EQ(shared.CheckMargins(), std::nullopt);
    }
}

TEST(SharedPixels, EachHasItsOwnId) {
    const SharedPixels a(4, 4);
    SharedPixels b(4, 4);
    EXPECT_NE(a.id(), b.id());
    const std::uint64_t id = b.id();
    const SharedPixels moved(std::move(b));
    EXPECT_EQ(moved.id(), id);
}

// Every pixel may be written; the first stray byte on either side is found,
// as a distance from the buffer, the one nearest the buffer first.
TEST(SharedPixels, MarginsTellTheStrayByteNearestTheBuffer) {
    SharedPixels shared(7, 5);
    std::fill(shared.pixels().begin(), shared.pixels().end(), 0xFFFFFFFFu);
    EXPECT_EQ(shared.CheckMargins(), std::nullopt);

    auto* first = reinterpret_cast<unsigned char*>(shared.pixels().data());
    unsigned char* end = first + shared.pixels().size_bytes();
    const std::uint64_t tail =
        shared.layout().segmentBytes - shared.layout().pixelOffset - shared.pixels().size_bytes();
    const struct {
        std::ptrdiff_t at;  // from the first pixel's byte
        StrayOffset expected;
    } cases[] = {
        {-1, -1},
        {-static_cast<std::ptrdiff_t>(kMarginBytes), -static_cast<StrayOffset>(kMarginBytes)},
        {end - first, 1},
        {end - first + 6, 7},
        {end - first + static_cast<std::ptrdiff_t>(tail) - 1, static_cast<StrayOffset>(tail)},
    };
    for (const auto& [at, expected] : cases) {
        SharedPixels fresh(7, 5);
        auto* bytes = reinterpret_cast<unsigned char*>(fresh.pixels().data());
        bytes[at] = static_cast<unsigned char>(~bytes[at]);
        EXPECT_EQ(fresh.CheckMargins(), expected) << "byte " << at;
    }
    // Both sides damaged: the tail is judged first.
    first[-3] = static_cast<unsigned char>(~first[-3]);
    end[2] = static_cast<unsigned char>(~end[2]);
    EXPECT_EQ(shared.CheckMargins(), 3);
}

TEST(GuardedPixels, SeesTheSamePixelsAndTellsItsGuardRegions) {
    SharedPixels shared(33, 9);
    const GuardedPixels guarded(shared.layout());
    shared.pixels()[5] = 0x12345678u;
    EXPECT_EQ(guarded.pixels()[5], 0x12345678u);
    guarded.pixels()[6] = 0x9ABCDEF0u;
    EXPECT_EQ(shared.pixels()[6], 0x9ABCDEF0u);

    const auto* first = reinterpret_cast<const unsigned char*>(guarded.pixels());
    const unsigned char* end = first + shared.pixels().size_bytes();
    const std::uint64_t tail =
        shared.layout().segmentBytes - shared.layout().pixelOffset - shared.pixels().size_bytes();
    const unsigned char* segmentStart = first - kMarginBytes;
    const unsigned char* segmentEnd = end + tail;
    EXPECT_EQ(guarded.InGuard(first), std::nullopt);
    EXPECT_EQ(guarded.InGuard(first - 1), std::nullopt);  // a margin: the canaries' business
    EXPECT_EQ(guarded.InGuard(segmentStart - 1), -static_cast<StrayOffset>(kMarginBytes + 1));
    EXPECT_EQ(guarded.InGuard(segmentStart - kGuardBytes),
              -static_cast<StrayOffset>(kMarginBytes + kGuardBytes));
    EXPECT_EQ(guarded.InGuard(segmentStart - kGuardBytes - 1), std::nullopt);
    EXPECT_EQ(guarded.InGuard(segmentEnd), static_cast<StrayOffset>(tail + 1));
    EXPECT_EQ(guarded.InGuard(segmentEnd + kGuardBytes - 1),
              static_cast<StrayOffset>(tail + kGuardBytes));
    EXPECT_EQ(guarded.InGuard(segmentEnd + kGuardBytes), std::nullopt);
}

TEST(GuardedPixelsDeathTest, AWriteIntoAGuardRegionFaults) {
    const SharedPixels shared(16, 16);
    EXPECT_DEATH(
        {
            const GuardedPixels guarded(shared.layout());
            volatile std::uint32_t* past = guarded.pixels() + 16 * 16 + kMarginBytes * 2 / kWord;
            *past = 1;
        },
        "");
}

TEST(GuardedPixels, RefusesALayoutThatIsNotTheSegments) {
    const SharedPixels shared(16, 16);
    PixelsLayout wrong = shared.layout();
    wrong.segmentBytes += 4096;
    EXPECT_THROW(GuardedPixels{wrong}, std::invalid_argument);
    wrong = shared.layout();
    wrong.height = 1000;
    EXPECT_THROW(GuardedPixels{wrong}, std::invalid_argument);
}

// The segment is marked for removal from the start, so nothing outlives the
// last process that has it, and it is gone once that lets go.
TEST(SharedPixels, SegmentGoesWithItsLastUser) {
    int segment = -1;
    {
        const SharedPixels shared(8, 8);
        segment = shared.layout().segment;
        shmid_ds status{};
        ASSERT_EQ(shmctl(segment, IPC_STAT, &status), 0);
        EXPECT_NE(status.shm_perm.mode & SHM_DEST, 0u);
    }
    shmid_ds status{};
    EXPECT_NE(shmctl(segment, IPC_STAT, &status), 0);
}

// A file-size limit is for files; a user who sets one for the outputs
// still gets frames.
TEST(SharedPixelsDeathTest, FileSizeLimitDoesNotApply) {
    const auto makeFrameUnderALimit = [] {
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const SharedPixels shared(1920, 1080);
        std::_Exit(shared.pixels().size() == 1920u * 1080u ? 0 : 1);
    };
    EXPECT_EXIT(makeFrameUnderALimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvane::host
