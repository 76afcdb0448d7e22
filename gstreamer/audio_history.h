// The recent samples of the audio an element is given, by their position in
// the stream, for the analysis windows of the module's calls.
//
// The element's audio comes a buffer at a time, in order, and jumps where
// the stream does (a seek, a gap): Restart(position) says where the next
// samples stand. A window reads the 512 samples of each channel that end at
// its position, as the host's analysis takes them
// (analysis/frame_analysis.h); samples before the restart read as
// silence, as those before the start of a file do. Only the samples a
// window may still ask for are kept: DropBefore releases the older ones, so
// the memory stays the same however long the stream runs.
//
// It is the audio of the element's module calls (analysis/module_calls.h).
#ifndef MORVANE_GSTREAMER_AUDIO_HISTORY_H
#define MORVANE_GSTREAMER_AUDIO_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/frame_analysis.h"
#include "analysis/module_calls.h"

namespace morvane::gstreamer {

class AudioHistory final : public CallAudio {
  public:
    // Forgets every sample; the next ones stand at `position` (at least 0).
    void Restart(std::int64_t position);

    // Appends samples, left and right alternating, after the newest.
    void Append(std::span<const float> stereo);

    // The position of the first sample since the restart, and the one after
    // the newest.
    std::int64_t start() const { return start_; }
    std::int64_t end() const { return first_ + held(); }

    // The window that ends at position, which must be at most end(). Throws
    // std::logic_error for a window reaching before the samples kept.
    void Window(std::int64_t position, AnalysisWindow& out) override;

    // No window will reach before position any more.
    void DropBefore(std::int64_t position);

    // Frames held in memory now.
    std::int64_t held() const { return static_cast<std::int64_t>(samples_.size() / 2 - offset_); }

  private:
    std::vector<float> samples_;  // interleaved, frame first_ at index offset_
    std::size_t offset_ = 0;
    std::int64_t first_ = 0;  // the oldest frame kept
    std::int64_t start_ = 0;
};

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_AUDIO_HISTORY_H
