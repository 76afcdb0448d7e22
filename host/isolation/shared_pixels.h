// A frame's pixels in memory that the module's process shares, so that
// the module draws straight into the host's canvas from a process of its
// own, with nothing copied on the way.
//
// The memory is a System V shared memory segment, not a memory file: a
// segment is no file, so a file-size limit (RLIMIT_FSIZE) that a user sets
// for the outputs does not keep the host from having its frames. It is
// marked for removal as soon as the host has attached it, so it goes with
// the last process that holds it, however the run ends; Linux lets the
// module's process attach it all the same.
//
// The segment is laid out the same in both processes:
//
//   | front margin | pixels: width x height words, rows packed | tail margin |
//
// The front margin is kMarginBytes, so that the pixels start on a page; the
// tail margin is at least kMarginBytes and runs to the end of the last page.
// Both margins hold canary words. The module's process attaches the segment
// between kGuardBytes of inaccessible memory on each side (GuardedPixels),
// so that a write outside the buffer either lands in a margin, and
// CheckMargins finds it after the frame, or faults at once in the module's
// process, where GuardedPixels tells the fault's place.
#ifndef MORVANE_HOST_ISOLATION_SHARED_PIXELS_H
#define MORVANE_HOST_ISOLATION_SHARED_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace morvane::host {

inline constexpr std::size_t kMarginBytes = 4096;
inline constexpr std::size_t kGuardBytes = 64 * 1024;

// Where the pixels lie; what the module's process needs to attach them.
struct PixelsLayout {
    std::int32_t segment = -1;  // the segment's id
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t pixelOffset = 0;  // bytes from the segment's start to pixel (0, 0)
    std::uint64_t segmentBytes = 0;

    friend bool operator==(const PixelsLayout&, const PixelsLayout&) = default;
};

// Where a stray write lies, in bytes from the buffer: above 0 past its end
// (1 is the byte right after its last pixel), below 0 before its start (-1
// is the byte right before its first pixel); never 0.
using StrayOffset = std::int64_t;

class SharedPixels {
  public:
    // width and height at least 1, or both 0 for the buffer of the calls
    // that draw nothing (every write to it is a stray one). Throws
    // std::system_error when the memory cannot be had.
    SharedPixels(std::int32_t width, std::int32_t height);
    ~SharedPixels();
    SharedPixels(SharedPixels&& other) noexcept;
    SharedPixels& operator=(SharedPixels&& other) noexcept;
    SharedPixels(const SharedPixels&) = delete;
    SharedPixels& operator=(const SharedPixels&) = delete;

    std::span<std::uint32_t> pixels() { return pixels_; }
    std::span<const std::uint32_t> pixels() const { return pixels_; }
    const PixelsLayout& layout() const { return layout_; }
    // A number no other SharedPixels of this process has had, from 1 up.
    std::uint64_t id() const { return id_; }

    // The first margin byte that no longer holds its canary, nearest the
    // buffer first; nullopt when both margins are whole.
    std::optional<StrayOffset> CheckMargins() const;

  private:
    void Release();

    PixelsLayout layout_;
    std::uint64_t id_;
    void* mapping_ = nullptr;
    std::span<std::uint32_t> pixels_;
};

// The module process's view of a SharedPixels segment: attached between
// guard regions, kGuardBytes of inaccessible memory on each side.
class GuardedPixels {
  public:
    // Attaches the segment laid out as layout. Throws std::system_error,
    // std::invalid_argument for a segment of another size.
    explicit GuardedPixels(const PixelsLayout& layout);
    ~GuardedPixels();
    GuardedPixels(const GuardedPixels&) = delete;
    GuardedPixels& operator=(const GuardedPixels&) = delete;

    std::uint32_t* pixels() const { return pixels_; }
    const PixelsLayout& layout() const { return layout_; }

    // As SharedPixels::CheckMargins, from this side of the segment.
    std::optional<StrayOffset> CheckMargins() const;

    // Where address lies from the buffer when it is in a guard region;
    // nullopt elsewhere. Only compares numbers, so a signal handler may
    // call it.
    std::optional<StrayOffset> InGuard(const void* address) const;

  private:
    PixelsLayout layout_;
    std::byte* reservation_ = nullptr;  // guard, segment, guard
    std::size_t reservationBytes_ = 0;
    std::uint32_t* pixels_ = nullptr;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_ISOLATION_SHARED_PIXELS_H
