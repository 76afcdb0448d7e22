/*
 * Keeps one contiguous run of stereo samples in two power-of-two rings, where a position's slot is
 * its low bits. Store writes the samples first and then works out which positions are still held;
 * Fill trusts only that range, so stale slots are never read out.
 */
#include "web/audio/sample_ring.h"

#include <algorithm>
#include <bit>

namespace morvane::web {

// The power-of-two size lets a mask stand in for a modulo: capacity 1000 gives 1024 slots and mask
// 1023, and 0 gives one slot.
SampleRing::SampleRing(std::size_t capacity)
    : left_(std::bit_ceil(std::max<std::size_t>(capacity, 1))),
      right_(left_.size()),
      mask_(left_.size() - 1) {}

void SampleRing::Clear() {
    start_ = 0;
    end_ = 0;
}

void SampleRing::Store(std::int64_t first, const float* left, const float* right,
                       std::size_t count) {
    const auto size = static_cast<std::int64_t>(left_.size());
    // Only the newest `capacity` samples of a run can be kept.
    const std::int64_t skipped = std::max<std::int64_t>(0, static_cast<std::int64_t>(count) - size);
    first += skipped;
    const std::int64_t last = first + static_cast<std::int64_t>(count) - skipped;
    for (std::int64_t at = first; at < last; ++at) {
        const auto slot = static_cast<std::size_t>(at) & mask_;
        const auto index = static_cast<std::size_t>(at - first + skipped);
        left_[slot] = left[index];
        right_[slot] = right[index];
    }
    const std::int64_t start = std::min(start_, first);
    const std::int64_t end = std::max(end_, last);
    if (start_ == end_ || first > end_ || last < start_) {
        start_ = first;  // apart from the held run: a seek
        end_ = last;
    } else if (end - start <= size) {
        start_ = start;
        end_ = end;
    } else if (last >= end_) {
        // With 8 slots holding [0, 8), storing [6, 10) leaves [2, 10).
        start_ = last - size;  // appended: the oldest samples made room
        end_ = last;
    } else {
        // With 8 slots holding [4, 12), storing [2, 6) reuses the slots of 10 and 11, so the run
        // becomes [2, 6).
        start_ = first;  // stored behind a full ring: it overwrote the newest
        end_ = last;
    }
}

void SampleRing::Fill(AnalysisWindow& window) const {
    const std::int64_t from = window.position - static_cast<std::int64_t>(window.left.size());
    for (std::size_t i = 0; i < window.left.size(); ++i) {
        const std::int64_t at = from + static_cast<std::int64_t>(i);
        const bool held = at >= start_ && at < end_;
        window.left[i] = held ? left_[static_cast<std::size_t>(at) & mask_] : 0.0F;
        window.right[i] = held ? right_[static_cast<std::size_t>(at) & mask_] : 0.0F;
    }
}

}  // namespace morvane::web
