/*
 * Makes the shared segment in the host, fills its margins with canaries, and attaches the same
 * segment between inaccessible guards in the module's process. The layout computed here travels by
 * value: the host's constructor puts the segment id into it, and the other side checks it against
 * the kernel's record before attaching. Both views run the same margin scan, which works because a
 * canary depends only on its word index, so neither side has to send the other what to expect.
 * Stray distances from the scan and from the guard lookup share one scale, measured from the
 * pixels and not from the segment.
 */
#include "host/isolation/shared_pixels.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace morvane::host {
namespace {

constexpr std::size_t kWord = sizeof(std::uint32_t);

// The canary of the segment's word at index: a different value for every
// word, so that no one colour a module draws with matches a whole margin.
std::uint32_t CanaryAt(std::size_t index) {
    // The multiplier is odd, so the low 32 bits of the product differ for all indexes below 2^32,
    // and the XOR keeps them distinct. Index 0 gives 0x5AFEC0DE, index 1 gives 0xC4C9B967.
    return 0x5AFEC0DEu ^ static_cast<std::uint32_t>(index * 0x9E3779B9u);
}

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Incremented before use, so the first id is 1 and 0 stays free to mean no pixels, as in a
// moved-from object.
std::atomic<std::uint64_t> lastId{0};

std::size_t PageBytes() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Both sides at least 1, or both 0: a buffer that nothing may be drawn
// into, whose every write lands in a margin or a guard region.
bool IsPixelsSize(std::int32_t width, std::int32_t height) {
    return (width >= 1 && height >= 1) || (width == 0 && height == 0);
}

PixelsLayout LayoutFor(std::int32_t width, std::int32_t height) {
    if (!IsPixelsSize(width, height)) {
        throw std::invalid_argument("shared pixels need at least one pixel, or none at all");
    }
    const std::size_t page = PageBytes();
    const std::size_t pixelBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kWord;
    const std::size_t used = kMarginBytes + pixelBytes + kMarginBytes;
    // Rounds up to whole pages. With 4096-byte pages, 100 x 10 pixels take 4000 bytes, used is
    // 12192 and the segment 12288, which leaves a tail margin of 4192. A 0 x 0 buffer gets two
    // pages, all margin.
    return PixelsLayout{-1, width, height, kMarginBytes, (used + page - 1) / page * page};
}

// Widened before multiplying, since 40000 x 40000 pixels already need 6.4 billion bytes. Sizes
// must have passed IsPixelsSize: a negative side would turn into a huge unsigned number.
std::uint64_t PixelBytes(const PixelsLayout& layout) {
    return static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height) *
           kWord;
}

// The first margin byte of the segment at `segment`, laid out as layout,
// that no longer holds its canary, nearest the buffer first.
std::optional<StrayOffset> DamagedMargin(const void* segment, const PixelsLayout& layout) {
    const auto* bytes = static_cast<const unsigned char*>(segment);
    const auto* words = static_cast<const std::uint32_t*>(segment);
    // The byte of a damaged word nearest the buffer, as a distance from it.
    const auto damage = [&](std::size_t index, bool past) -> StrayOffset {
        const std::uint32_t canary = CanaryAt(index);
        unsigned char expected[kWord];
        static_assert(sizeof(expected) == sizeof(canary));
        // Compared as bytes in memory order, so the result is right whatever the machine's byte
        // order.
        std::memcpy(expected, &canary, kWord);
        const std::size_t start = index * kWord;
        for (std::size_t k = 0; k < kWord; ++k) {
            // Walks away from the buffer: upwards in the tail margin, downwards in the front one.
            // With pixelOffset 4096, a damaged byte 4095 gives -1; a damaged byte at end gives 1.
            const std::size_t byte = past ? start + k : start + kWord - 1 - k;
            if (bytes[byte] != expected[byte - start]) {
                const std::size_t end = layout.pixelOffset + PixelBytes(layout);
                return past ? static_cast<StrayOffset>(byte - end + 1)
                            : -static_cast<StrayOffset>(layout.pixelOffset - byte);
            }
        }
        return 0;  // not reached for a damaged word
    };
    const std::size_t first = layout.pixelOffset / kWord;
    const std::size_t tail = first + PixelBytes(layout) / kWord;
    // The tail margin is scanned first, so when both margins are damaged the write past the end is
    // the one reported.
    for (std::size_t i = tail; i < layout.segmentBytes / kWord; ++i) {
        if (words[i] != CanaryAt(i)) {
            return damage(i, true);
        }
    }
    for (std::size_t i = first; i-- > 0;) {
        if (words[i] != CanaryAt(i)) {
            return damage(i, false);
        }
    }
    return std::nullopt;
}

}  // namespace

SharedPixels::SharedPixels(std::int32_t width, std::int32_t height)
    : layout_(LayoutFor(width, height)), id_(++lastId) {
    layout_.segment = shmget(IPC_PRIVATE, layout_.segmentBytes, IPC_CREAT | IPC_EXCL | 0600);
    if (layout_.segment < 0) {
        ThrowErrno("cannot make the frame's shared memory");
    }
    mapping_ = shmat(layout_.segment, nullptr, 0);
    // Saved before shmctl can overwrite it. The removal comes before the check of mapping_, so a
    // failed attach leaves no segment behind either.
    const int error = errno;
    // From here on the segment goes with the last process that has it.
    shmctl(layout_.segment, IPC_RMID, nullptr);
    if (mapping_ == reinterpret_cast<void*>(-1)) {
        mapping_ = nullptr;
        throw std::system_error(error, std::generic_category(),
                                "cannot attach the frame's shared memory");
    }
    auto* words = static_cast<std::uint32_t*>(mapping_);
    const std::size_t first = layout_.pixelOffset / kWord;
    const std::size_t count = PixelBytes(layout_) / kWord;
    for (std::size_t i = 0; i < layout_.segmentBytes / kWord; ++i) {
        words[i] = i < first || i >= first + count ? CanaryAt(i) : 0;
    }
    pixels_ = std::span<std::uint32_t>(words + first, count);
}

SharedPixels::~SharedPixels() {
    Release();
}

// The mapping keeps its address, so the span moved along stays valid. The null mapping left in
// other keeps its destructor from detaching the memory a second time.
SharedPixels::SharedPixels(SharedPixels&& other) noexcept
    : layout_(other.layout_),
      id_(std::exchange(other.id_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      pixels_(std::exchange(other.pixels_, {})) {}

SharedPixels& SharedPixels::operator=(SharedPixels&& other) noexcept {
    if (this != &other) {
        Release();
        layout_ = other.layout_;
        id_ = std::exchange(other.id_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        pixels_ = std::exchange(other.pixels_, {});
    }
    return *this;
}

// Harmless to repeat, as the mapping is nulled. It leaves pixels_ and id_ as they were; move
// assignment overwrites them right after.
void SharedPixels::Release() {
    if (mapping_ != nullptr) {
        shmdt(mapping_);
        mapping_ = nullptr;
    }
}

std::optional<StrayOffset> SharedPixels::CheckMargins() const {
    return DamagedMargin(mapping_, layout_);
}

GuardedPixels::GuardedPixels(const PixelsLayout& layout) : layout_(layout) {
    shmid_ds status{};
    if (shmctl(layout.segment, IPC_STAT, &status) != 0) {
        ThrowErrno("cannot find the frame's shared memory");
    }
    // The order counts: the size test rejects negative sides before PixelBytes multiplies them.
    // The offset must be a multiple of 4 because the pixels and canaries are accessed as whole
    // words.
    if (status.shm_segsz != layout.segmentBytes || !IsPixelsSize(layout.width, layout.height) ||
        layout.pixelOffset % kWord != 0 ||
        layout.pixelOffset + PixelBytes(layout) > layout.segmentBytes) {
        throw std::invalid_argument("the frame's shared memory does not have its layout");
    }
    // The whole range is reserved first, so no other mapping can lie where the guards must be.
    // SHM_REMAP then lets shmat replace the middle, which it would otherwise refuse as already
    // mapped.
    reservationBytes_ = kGuardBytes + layout.segmentBytes + kGuardBytes;
    void* reservation = mmap(nullptr, reservationBytes_, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reservation == MAP_FAILED) {
        ThrowErrno("cannot reserve room for the frame");
    }
    reservation_ = static_cast<std::byte*>(reservation);
    // Over the middle of the reservation, which stays inaccessible around it.
    if (shmat(layout.segment, reservation_ + kGuardBytes, SHM_REMAP) ==
        reinterpret_cast<void*>(-1)) {
        // The destructor does not run for a constructor that throws, so the reservation is given
        // back here, with errno saved before munmap can change it.
        const int error = errno;
        munmap(reservation_, reservationBytes_);
        throw std::system_error(error, std::generic_category(), "cannot attach the frame");
    }
    pixels_ = reinterpret_cast<std::uint32_t*>(reservation_ + kGuardBytes + layout.pixelOffset);
}

// Detaches first, while the segment is still mapped at that address; munmap then takes both guards
// and accepts the hole between them.
GuardedPixels::~GuardedPixels() {
    shmdt(reservation_ + kGuardBytes);
    munmap(reservation_, reservationBytes_);
}

std::optional<StrayOffset> GuardedPixels::CheckMargins() const {
    return DamagedMargin(reservation_ + kGuardBytes, layout_);
}

std::optional<StrayOffset> GuardedPixels::InGuard(const void* address) const {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto start = reinterpret_cast<std::uintptr_t>(reservation_);
    const std::uintptr_t segmentStart = start + kGuardBytes;
    const std::uintptr_t segmentEnd = segmentStart + layout_.segmentBytes;
    const auto first = reinterpret_cast<std::uintptr_t>(pixels_);
    const std::uintptr_t end = first + PixelBytes(layout_);
    if (at >= start && at < segmentStart) {
        // The front margin counts towards the distance: with pixelOffset 4096, the last byte of
        // the lower guard gives -4097.
        return -static_cast<StrayOffset>(first - at);
    }
    if (at >= segmentEnd && at < segmentEnd + kGuardBytes) {
        return static_cast<StrayOffset>(at - end + 1);
    }
    return std::nullopt;
}

}  // namespace morvane::host
