#include "gstreamer/audio_history.h"

#include <algorithm>
#include <stdexcept>

namespace morvane::gstreamer {
namespace {

constexpr std::int64_t kWindow = MORVANE_WAVEFORM_SAMPLES;

// Dropped samples are removed from the front of the buffer once there are
// this many and they are at least half of it, so each sample is moved about
// once whatever the buffers' sizes.
constexpr std::size_t kCompactFrames = 1 << 14;

}  // namespace

void AudioHistory::Restart(std::int64_t position) {
    if (position < 0) {
        throw std::invalid_argument("a stream position before its start");
    }
    samples_.clear();
    offset_ = 0;
    first_ = position;
    start_ = position;
}

void AudioHistory::Append(std::span<const float> stereo) {
    if (offset_ >= kCompactFrames && 2 * offset_ >= samples_.size() / 2) {
        samples_.erase(samples_.begin(),
                       samples_.begin() + static_cast<std::ptrdiff_t>(2 * offset_));
        offset_ = 0;
    }
    samples_.insert(samples_.end(), stereo.begin(), stereo.end());
}

void AudioHistory::Window(std::int64_t position, AnalysisWindow& out) {
    if (position > end()) {
        throw std::logic_error("an analysis window past the samples given");
    }
    const std::int64_t from = position - kWindow;
    if (from < first_ && first_ > start_) {
        throw std::logic_error("an analysis window before the samples kept");
    }
    out.position = position;
    for (std::int64_t i = 0; i < kWindow; ++i) {
        const std::int64_t at = from + i;
        const bool held = at >= first_;
        const std::size_t index = offset_ + static_cast<std::size_t>(held ? at - first_ : 0);
        out.left[static_cast<std::size_t>(i)] = held ? samples_[2 * index] : 0.0F;
        out.right[static_cast<std::size_t>(i)] = held ? samples_[2 * index + 1] : 0.0F;
    }
}

void AudioHistory::DropBefore(std::int64_t position) {
    const std::int64_t keep = std::min(position, end());
    if (keep > first_) {
        offset_ += static_cast<std::size_t>(keep - first_);
        first_ = keep;
    }
}

}  // namespace morvane::gstreamer
