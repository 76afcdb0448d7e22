/*
 * Maps memory between two inaccessible pages and places the data so that its last byte touches the
 * trailing one. FencedBuffer fills the usable pages with canary words, paints the rectangle over
 * them, and later counts the words outside it that changed. GuardedFrameData keeps a copy of a
 * frame on pages that are writable only while Set copies into them. Both release their mapping in
 * the destructor, and MappingContains lets a fault handler match an address to its object.
 */
#include "tools/validator/fenced_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace morvane::testing {
namespace {

std::size_t PageBytes() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// With a multiple of 4096, 1476 becomes 4096 and 4096 stays 4096. The multiple must not be 0.
std::size_t RoundUp(std::size_t value, std::size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Reserves guard page | usable pages | guard page; returns the mapping and
// the address of the first usable byte.
void* MapFenced(std::size_t usableBytes, std::size_t* mappingBytes, std::byte** usable) {
    const std::size_t page = PageBytes();
    // An empty request still gets one usable page, so the guard pages are never adjacent.
    const std::size_t usableRounded = RoundUp(usableBytes == 0 ? 1 : usableBytes, page);
    *mappingBytes = usableRounded + 2 * page;
#if defined(_WIN32)
    void* mapping = VirtualAlloc(nullptr, *mappingBytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    if (mapping == nullptr) {
        throw std::runtime_error("VirtualAlloc failed");
    }
    DWORD old = 0;
    if (!VirtualProtect(static_cast<std::byte*>(mapping) + page, usableRounded, PAGE_READWRITE,
                        &old)) {
        throw std::runtime_error("VirtualProtect failed");
    }
#else
    // The whole range starts out inaccessible and only the middle is opened below, so the two
    // guard pages need no call of their own.
    void* mapping = mmap(nullptr, *mappingBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::runtime_error("mmap failed");
    }
    if (mprotect(static_cast<std::byte*>(mapping) + page, usableRounded, PROT_READ | PROT_WRITE) !=
        0) {
        throw std::runtime_error("mprotect failed");
    }
#endif
    *usable = static_cast<std::byte*>(mapping) + page;
    return mapping;
}

bool InMapping(const void* mapping, std::size_t bytes, const void* address) {
    const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // Testing at >= begin first keeps the subtraction from wrapping, and comparing an offset
    // avoids an end address that could overflow.
    return mapping != nullptr && at >= begin && at - begin < bytes;
}

void Unmap(void* mapping, std::size_t bytes) {
    if (mapping == nullptr) {
        return;
    }
#if defined(_WIN32)
    (void)bytes;
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, which is why bytes is
    // unused here.
    VirtualFree(mapping, 0, MEM_RELEASE);
#else
    munmap(mapping, bytes);
#endif
}

}  // namespace

// For width 5 the pitches are 5, 8, -5 and -8.
std::vector<BufferLayout> PitchVariants(std::int32_t width, std::int32_t height) {
    constexpr std::int32_t kOddPadding = 3;
    return {
        {width, height, width},
        {width, height, width + kOddPadding},
        {width, height, -width},
        {width, height, -(width + kOddPadding)},
    };
}

FencedBuffer::FencedBuffer(std::int32_t width, std::int32_t height, std::int32_t pitch,
                           std::uint32_t background)
    : width_(width), height_(height), pitch_(pitch) {
    const bool hasRows = width > 0 && height > 0;
    // Widened to 64 bits before the sign change, because the negative of INT32_MIN does not fit in
    // 32 bits. An empty rectangle may come with such a pitch.
    const std::size_t rowWords = static_cast<std::size_t>(pitch < 0 ? -std::int64_t{pitch} : pitch);
    if (hasRows && rowWords < static_cast<std::size_t>(width)) {
        throw std::invalid_argument("FencedBuffer: |pitch| is smaller than width");
    }
    // The last row adds only its width, so the trailing margin starts right after its last pixel.
    // Width 5, height 3 and pitch 8 give 8 * 2 + 5 = 21 words, and a region of 64 + 21 + 64 = 149.
    const std::size_t rowsWords =
        hasRows ? rowWords * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width)
                : 0;
    regionWords_ = kMarginWords + rowsWords + kMarginWords;

    std::byte* usable = nullptr;
    mapping_ = MapFenced(regionWords_ * sizeof(std::uint32_t), &mappingBytes_, &usable);
    // Place the region at the end of the usable pages so that the trailing
    // guard page follows the last canary word directly.
    const std::size_t usableBytes = mappingBytes_ - 2 * PageBytes();
    usable_ = reinterpret_cast<std::uint32_t*>(usable);
    region_ = reinterpret_cast<std::uint32_t*>(usable + usableBytes) - regionWords_;
    slackWords_ = static_cast<std::size_t>(region_ - usable_);
    // Covers the pixels too; Fill then overwrites just the rectangle, which leaves canaries in all
    // the rest without working out where the padding lies.
    for (std::size_t i = 0; i < slackWords_ + regionWords_; ++i) {
        usable_[i] = kCanary;
    }
    firstRowWord_ = kMarginWords;
    if (pitch >= 0 || !hasRows) {
        pixels_ = region_ + firstRowWord_;
    } else {
        // With pitch -8 and height 3, row 0 starts 16 words above the lowest row, and row 2 comes
        // back down to it: 16 - 2 * 8 = 0.
        pixels_ = region_ + firstRowWord_ + rowWords * static_cast<std::size_t>(height - 1);
    }
    if (hasRows) {
        Fill(background);
    }
}

FencedBuffer::~FencedBuffer() {
    Unmap(mapping_, mappingBytes_);
}

bool FencedBuffer::MappingContains(const void* address) const {
    return InMapping(mapping_, mappingBytes_, address);
}

// There is no range check: a position outside the rectangle refers to a fence word or beyond. The
// signed arithmetic lets a negative pitch step down through memory.
std::uint32_t& FencedBuffer::at(std::int32_t x, std::int32_t y) const {
    return pixels_[static_cast<std::ptrdiff_t>(x) +
                   static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(pitch_)];
}

void FencedBuffer::Fill(std::uint32_t value) const {
    for (std::int32_t y = 0; y < height_; ++y) {
        for (std::int32_t x = 0; x < width_; ++x) {
            at(x, y) = value;
        }
    }
}

// Rows come out from y = 0 upwards whatever the sign of the pitch, so one picture drawn under
// different layouts gives equal vectors.
std::vector<std::uint32_t> FencedBuffer::Pixels() const {
    std::vector<std::uint32_t> out;
    if (width_ <= 0 || height_ <= 0) {
        return out;
    }
    out.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (std::int32_t y = 0; y < height_; ++y) {
        for (std::int32_t x = 0; x < width_; ++x) {
            out.push_back(at(x, y));
        }
    }
    return out;
}

std::size_t FencedBuffer::CountFenceDamage() const {
    // Walks the fence only: the slack and leading margin, each row's
    // padding, the trailing margin. Indices count words from usable_.
    std::size_t damaged = 0;
    // Counts a half-open range, which is empty for rows without padding.
    auto countRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            damaged += usable_[i] != kCanary ? 1 : 0;
        }
    };
    const std::size_t total = slackWords_ + regionWords_;
    if (width_ <= 0 || height_ <= 0) {
        countRange(0, total);
        return damaged;
    }
    const std::size_t rowWords =
        static_cast<std::size_t>(pitch_ < 0 ? -std::int64_t{pitch_} : pitch_);
    const std::size_t rowsStart = slackWords_ + firstRowWord_;
    const auto width = static_cast<std::size_t>(width_);
    const auto rows = static_cast<std::size_t>(height_);
    countRange(0, rowsStart);
    // Stops before the last row, which has no padding of its own. For width 5, pitch 8 and 3 rows,
    // this checks words 5 to 7 and 13 to 15 from rowsStart, and the tail check begins at word 21.
    for (std::size_t row = 0; row + 1 < rows; ++row) {
        const std::size_t start = rowsStart + row * rowWords;
        countRange(start + width, start + rowWords);
    }
    countRange(rowsStart + (rows - 1) * rowWords + width, total);
    return damaged;
}

// The page size is stored before Set runs, because Set uses it to find the usable pages.
GuardedFrameData::GuardedFrameData(const FrameData& contents) {
    pageBytes_ = PageBytes();
    std::byte* usable = nullptr;
    mapping_ = MapFenced(MORVANE_FRAME_DATA_BYTES_READ, &mappingBytes_, &usable);
    // With 4096-byte pages the record starts at 4096 - 1476 = 2620, which is still a multiple of
    // 4.
    const std::size_t usableBytes = mappingBytes_ - 2 * pageBytes_;
    // Byte 1475 is the last byte before the trailing guard page.
    data_ =
        reinterpret_cast<const FrameData*>(usable + usableBytes - MORVANE_FRAME_DATA_BYTES_READ);
    Set(contents);
}

GuardedFrameData::~GuardedFrameData() {
    Unmap(mapping_, mappingBytes_);
}

bool GuardedFrameData::MappingContains(const void* address) const {
    return InMapping(mapping_, mappingBytes_, address);
}

// Opens the pages, copies and closes them again. The address from get() stays the same, so a
// caller may keep it across calls.
void GuardedFrameData::Set(const FrameData& contents) {
    std::byte* usable = static_cast<std::byte*>(mapping_) + pageBytes_;
    const std::size_t usableBytes = mappingBytes_ - 2 * pageBytes_;
#if defined(_WIN32)
    DWORD old = 0;
    VirtualProtect(usable, usableBytes, PAGE_READWRITE, &old);
#else
    mprotect(usable, usableBytes, PROT_READ | PROT_WRITE);
#endif
    // Copies just the backed bytes; anything FrameData holds beyond them would land on the guard
    // page.
    std::memcpy(const_cast<FrameData*>(data_), &contents, MORVANE_FRAME_DATA_BYTES_READ);
#if defined(_WIN32)
    VirtualProtect(usable, usableBytes, PAGE_READONLY, &old);
#else
    mprotect(usable, usableBytes, PROT_READ);
#endif
}

}  // namespace morvane::testing
