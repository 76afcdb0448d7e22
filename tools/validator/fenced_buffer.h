// Buffers that catch a module or a primitive touching memory it was not
// given: what the validator draws a module's frames into, and what the
// tests and the fuzzers draw into too.
//
// FencedBuffer: a frame buffer whose rows live inside memory that is fenced
// three ways. Every word that is not a pixel of the rectangle (the row
// padding when |pitch| > width, and margins before and after the rows)
// holds a canary value that is checked afterwards; inaccessible guard pages
// lie right before and after the whole region, so a wild write faults at
// once. A negative pitch lays the rows out bottom-up: pixels() points at
// row 0, which is the last row in memory.
//
// Everything between the two guard pages that is not a pixel of the
// rectangle is canary: the margins, the row padding and the slack that
// rounding the region up to whole pages leaves before the leading margin.
//
// PitchVariants(width, height) lists the buffer layouts worth running a
// drawing under: pitch equal to width, wider by an odd padding, and both of
// those negative (bottom-up).
//
// GuardedFrameData: a FrameData whose first 1476 bytes (all the module may
// read) sit on read-only memory that ends exactly at a guard page, so a read
// of byte 1476 or later, or any write, faults.
#ifndef MORVANE_TOOLS_VALIDATOR_FENCED_BUFFER_H
#define MORVANE_TOOLS_VALIDATOR_FENCED_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/module_abi.h"

namespace morvane::testing {

// One buffer layout: the three sizes that FencedBuffer takes.
struct BufferLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
};

// Pitch = width, width + 3, -width and -(width + 3), in this order.
std::vector<BufferLayout> PitchVariants(std::int32_t width, std::int32_t height);

class FencedBuffer {
  public:
    static constexpr std::uint32_t kCanary = 0xDEADBEEFu;
    static constexpr std::size_t kMarginWords = 64;

    // |pitch| must be at least width when width and height are positive
    // (rows may not overlap). Sizes of 0 or less allocate only the margins.
    FencedBuffer(std::int32_t width, std::int32_t height, std::int32_t pitch,
                 std::uint32_t background = 0);
    explicit FencedBuffer(const BufferLayout& shape, std::uint32_t background = 0)
        : FencedBuffer(shape.width, shape.height, shape.pitch, background) {}
    ~FencedBuffer();
    FencedBuffer(const FencedBuffer&) = delete;
    FencedBuffer& operator=(const FencedBuffer&) = delete;

    std::uint32_t* pixels() const { return pixels_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t pitch() const { return pitch_; }

    // Pixel (x, y) of the rectangle.
    std::uint32_t& at(std::int32_t x, std::int32_t y) const;

    // Sets every pixel of the rectangle to the value; the fence is untouched.
    void Fill(std::uint32_t value) const;

    // The rectangle's pixels, row by row, Width words per row.
    std::vector<std::uint32_t> Pixels() const;

    // Words outside the rectangle that no longer hold the canary.
    std::size_t CountFenceDamage() const;

    // Whether the address lies in this buffer's mapping, guard pages
    // included: a fault there is a write outside the rectangle. Only
    // compares pointers, so a signal handler may call it.
    bool MappingContains(const void* address) const;

  private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pitch_;
    void* mapping_ = nullptr;
    std::size_t mappingBytes_ = 0;
    std::uint32_t* usable_ = nullptr;  // first word after the leading guard page
    std::size_t slackWords_ = 0;       // canary words from usable_ to region_
    std::uint32_t* region_ = nullptr;  // the leading margin's first word
    std::size_t regionWords_ = 0;      // margin + rows + margin
    std::size_t firstRowWord_ = 0;     // word index of the lowest row in memory
    std::uint32_t* pixels_ = nullptr;
};

class GuardedFrameData {
  public:
    explicit GuardedFrameData(const FrameData& contents);
    ~GuardedFrameData();
    GuardedFrameData(const GuardedFrameData&) = delete;
    GuardedFrameData& operator=(const GuardedFrameData&) = delete;

    // Replaces the readable bytes (the first 1476) with those of contents.
    void Set(const FrameData& contents);

    const FrameData* get() const { return data_; }

    // Whether the address lies in this record's mapping: a fault there is a
    // read past byte 1475 or a write. Safe in a signal handler.
    bool MappingContains(const void* address) const;

  private:
    void* mapping_ = nullptr;
    std::size_t mappingBytes_ = 0;
    std::size_t pageBytes_ = 0;
    const FrameData* data_ = nullptr;
};

}  // namespace morvane::testing

#endif  // MORVANE_TOOLS_VALIDATOR_FENCED_BUFFER_H
