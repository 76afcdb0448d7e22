/*
 * Decodes a stream block by block, on demand, into one buffer for analysis windows and, if wanted,
 * one for the audio track. Window and TakeTrack both pull through DecodeMore, so decoding for one
 * reader also feeds the other. Each reader's place only moves forward, and samples behind it are
 * let go at the next decode.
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

void StreamedAudio::Samples::Append(std::span<const float> block) {
    samples_.insert(samples_.end(), block.begin(), block.end());
}

void StreamedAudio::Samples::DropBefore(std::int64_t frame) {
    // Clamped to the end, so a place beyond the newest sample empties the buffer without skipping
    // frames still to be appended.
    const std::int64_t keep = std::min(frame, end());
    if (keep > first_) {
        start_ += static_cast<std::size_t>(keep - first_);
        first_ = keep;
    }
    // start_ counts frames, samples_ two floats per frame: with 65536 frames dropped, the erase
    // waits while more than 131072 are stored.
    if (start_ >= kCompactFrames && 2 * start_ >= samples_.size() / 2) {
        samples_.erase(samples_.begin(),
                       samples_.begin() + static_cast<std::ptrdiff_t>(2 * start_));
        start_ = 0;
    }
}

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
    // The result is ignored because missing samples become zeros: position 100 starts at -412, so
    // 412 zeros come first.
    Reach(position);
    const std::int64_t from = position - kWindow;
    if (from >= 0 && from < analysis_.first()) {
        throw std::logic_error("an analysis window before the samples kept");
    }
    analysisFrom_ = std::max(analysisFrom_, from);
    out.position = position;
    const std::int64_t end = decoded();
    for (std::int64_t i = 0; i < kWindow; ++i) {
        const std::int64_t at = from + i;
        const bool held = at >= 0 && at < end;
        out.left[static_cast<std::size_t>(i)] = held ? analysis_.At(at)[0] : 0.0F;
        out.right[static_cast<std::size_t>(i)] = held ? analysis_.At(at)[1] : 0.0F;
    }
}

std::span<const float> StreamedAudio::TakeTrack(std::size_t maxFrames) {
    if (!keepTrack_) {
        return {};
    }
    while (trackNext_ >= track_.end()) {
        if (!DecodeMore()) {
            return {};
        }
    }
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(maxFrames), track_.end() - trackNext_));
    const float* samples = track_.At(trackNext_);
    // The samples taken stay in place until the next DecodeMore, which may move the buffer the
    // span points into.
    trackNext_ += static_cast<std::int64_t>(count);
    return {samples, 2 * count};
}

bool StreamedAudio::DecodeMore() {
    const std::span<const float> block = stream_.Next();
    if (block.empty()) {
        return false;
    }
    // Dropping before appending lets a compaction make room for the new block.
    analysis_.DropBefore(analysisFrom_);
    analysis_.Append(block);
    if (keepTrack_) {
        track_.DropBefore(trackNext_);
        track_.Append(stream_.track());
    }
    return true;
}

}  // namespace morvane::host
