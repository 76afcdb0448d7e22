/*
 * Holds a sliding stretch of decoded audio for two readers that advance separately. Window and
 * TakeTrack pull blocks in through DecodeMore when they need samples, and Drop gives up what the
 * readers have passed. Frames are numbered from the start of the audio; first_ and start_
 * translate such a number into a place in samples_. The readers' own places, analysisFrom_ and
 * trackNext_, set how far Drop may go.
 */
#include "host/audio/streamed_audio.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace morvane::host {
namespace {

constexpr std::int64_t kWindow = MORVANE_WAVEFORM_SAMPLES;

// Samples no reader needs any more are removed from the front of the
// buffer once there are this many and they are at least half of it, so
// each sample is moved about once whatever the blocks' sizes.
constexpr std::size_t kCompactFrames = 1 << 16;

}  // namespace

StreamedAudio::StreamedAudio(AudioStream stream, bool keepTrack)
    : stream_(std::move(stream)), keepTrack_(keepTrack) {}

bool StreamedAudio::Reach(std::int64_t frames) {
    while (decoded() < frames) {
        if (!DecodeMore()) {
            return false;
        }
    }
    return true;
}

void StreamedAudio::Window(std::int64_t position, AnalysisWindow& out) {
    Reach(position);
    const std::int64_t from = position - kWindow;
    if (from >= 0 && from < first_) {
        throw std::logic_error("an analysis window before the samples kept");
    }
    analysisFrom_ = std::max(analysisFrom_, from);
    out.position = position;
    const std::int64_t end = decoded();
    for (std::int64_t i = 0; i < kWindow; ++i) {
        const std::int64_t at = from + i;
        // Frames before the start or past the end read as silence: a 512-sample window ending at
        // 300 starts at -212, so its first 212 entries are 0.
        const bool held = at >= 0 && at < end;
        out.left[static_cast<std::size_t>(i)] = held ? Left(at) : 0.0F;
        out.right[static_cast<std::size_t>(i)] = held ? Right(at) : 0.0F;
    }
}

std::span<const float> StreamedAudio::TakeTrack(std::size_t maxFrames) {
    if (!keepTrack_ || (trackNext_ >= decoded() && !DecodeMore())) {
        return {};
    }
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(maxFrames), decoded() - trackNext_));
    // With start_ 100, first_ 1000 and trackNext_ 1200 the index is 300, which is float 600 of the
    // interleaved buffer.
    const std::size_t index = start_ + static_cast<std::size_t>(trackNext_ - first_);
    trackNext_ += static_cast<std::int64_t>(count);
    return {samples_.data() + 2 * index, 2 * count};
}

bool StreamedAudio::DecodeMore() {
    const std::span<const float> block = stream_.Next();
    if (block.empty()) {
        return false;
    }
    // Dropping first lets the freed space be reused before the block is added.
    Drop();
    samples_.insert(samples_.end(), block.begin(), block.end());
    return true;
}

void StreamedAudio::Drop() {
    std::int64_t keep = std::min(analysisFrom_, decoded());
    if (keepTrack_) {
        keep = std::min(keep, trackNext_);
    }
    if (keep > first_) {
        start_ += static_cast<std::size_t>(keep - first_);
        first_ = keep;
    }
    // Until this runs, dropped frames stay in samples_ and just start_ moves. With 65536 dropped
    // out of 131072 the front is erased; out of 200000 it waits until 100000 are dropped.
    if (start_ >= kCompactFrames && 2 * start_ >= samples_.size() / 2) {
        samples_.erase(samples_.begin(),
                       samples_.begin() + static_cast<std::ptrdiff_t>(2 * start_));
        start_ = 0;
    }
}

float StreamedAudio::Left(std::int64_t frame) const {
    return samples_[2 * (start_ + static_cast<std::size_t>(frame - first_))];
}

float StreamedAudio::Right(std::int64_t frame) const {
    return samples_[2 * (start_ + static_cast<std::size_t>(frame - first_)) + 1];
}

}  // namespace morvane::host
