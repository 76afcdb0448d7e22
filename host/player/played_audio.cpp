#include "host/player/played_audio.h"

#include <algorithm>
#include <utility>

namespace morvane::host {
namespace {

constexpr std::int64_t kWindow = MORVANE_WAVEFORM_SAMPLES;

// What a seek decodes before the place asked for: the window of a call
// there, and the calls of the frame before it (one call at 24 a second or
// more lies within 1837 samples).
constexpr std::int64_t kBehindFrames = kWindow + kAnalysisRate / 24;

}  // namespace

PlayedAudio::PlayedAudio(AudioStream stream) : stream_(std::move(stream)) {
    first_ = stream_.delivered();
}

bool PlayedAudio::EndsBy(std::int64_t position) {
    if (!length_) {
        Hold(position, position + 1);
    }
    return length_ && position >= *length_;
}

std::size_t PlayedAudio::Read(std::int64_t from, std::span<float> interleaved) {
    from = std::max<std::int64_t>(from, 0);
    deviceAt_ = from;
    deviceReads_ = true;
    const auto wanted = static_cast<std::int64_t>(interleaved.size() / 2);
    Hold(from, from + wanted);
    const std::int64_t count = std::clamp<std::int64_t>(end() - from, 0, wanted);
    for (std::int64_t i = 0; i < count; ++i) {
        interleaved[static_cast<std::size_t>(2 * i)] = Sample(from + i, 0);
        interleaved[static_cast<std::size_t>(2 * i + 1)] = Sample(from + i, 1);
    }
    deviceAt_ = from + count;
    return static_cast<std::size_t>(count);
}

void PlayedAudio::Window(std::int64_t position, AnalysisWindow& out) {
    windowAt_ = std::max<std::int64_t>(position - kWindow, 0);
    Hold(windowAt_, position);
    out.position = position;
    for (std::int64_t i = 0; i < kWindow; ++i) {
        const std::int64_t at = position - kWindow + i;
        out.left[static_cast<std::size_t>(i)] = Sample(at, 0);
        out.right[static_cast<std::size_t>(i)] = Sample(at, 1);
    }
}

void PlayedAudio::Hold(std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    if (length_) {
        to = std::min(to, *length_);
    }
    if (to <= from) {
        return;
    }
    if (from < first_ || from > end() + kSeekBeyondFrames) {
        SeekTo(from - kBehindFrames);
    }
    Forget();
    while (end() < to && DecodeMore()) {
        Forget();
    }
}

void PlayedAudio::Forget() {
    const std::int64_t needed = deviceReads_ ? std::min(deviceAt_, windowAt_) : windowAt_;
    const std::int64_t drop = std::clamp<std::int64_t>(needed - kBehindFrames - first_, 0, held());
    first_ += drop;
    start_ += drop;
    // The vector's front goes once it is as long as what is held.
    if (start_ > held()) {
        samples_.erase(samples_.begin(), samples_.begin() + 2 * start_);
        start_ = 0;
    }
}

void PlayedAudio::SeekTo(std::int64_t frame) {
    frame = std::max<std::int64_t>(frame, 0);
    // No further than the end, where it is known: a seek past it would
    // take the place sought for the song's length.
    if (length_) {
        frame = std::min(frame, *length_);
    } else if (const StatedLength stated = stream_.expected(); stated.exact && stated.frames > 0) {
        frame = std::min(frame, stated.frames);
    }
    if (!stream_.SeekTo(frame)) {
        return;  // decoded on forwards; what lies behind reads as silence
    }
    samples_.clear();
    start_ = 0;
    first_ = frame;
}

bool PlayedAudio::DecodeMore() {
    const std::span<const float> more = stream_.Next();
    if (more.empty()) {
        length_ = end();
        return false;
    }
    samples_.insert(samples_.end(), more.begin(), more.end());
    return true;
}

float PlayedAudio::Sample(std::int64_t frame, int channel) const {
    if (frame < first_ || frame >= end()) {
        return 0.0F;
    }
    return samples_[static_cast<std::size_t>(2 * (start_ + frame - first_) + channel)];
}

}  // namespace morvane::host
