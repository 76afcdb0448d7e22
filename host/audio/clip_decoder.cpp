/*
 * Serves a clip already in memory through the Decoder interface, with one cursor that Read
 * advances and SeekTo places.
 */
#include <algorithm>
#include <utility>

#include "host/audio/decoders.h"

namespace morvane::host {
namespace {

class InMemoryDecoder final : public Decoder {
  public:
    explicit InMemoryDecoder(AudioClip clip) : clip_(std::move(clip)) {}

    int sampleRate() const override { return clip_.sampleRate; }
    StatedLength stated() const override { return {clip_.frames(), true}; }

    std::size_t Read(float* stereo, std::size_t frames) override {
        // The subtraction is unsigned, so next_ must never pass the end. A clip of 10000 frames
        // read 4096 at a time gives 4096, 4096, 1808, then 0, which marks the end.
        const std::size_t count = std::min(frames, clip_.left.size() - next_);
        for (std::size_t i = 0; i < count; ++i) {
            stereo[2 * i] = clip_.left[next_ + i];
            stereo[2 * i + 1] = clip_.right[next_ + i];
        }
        next_ += count;
        return count;
    }

    std::string failure() const override { return {}; }

    bool SeekTo(std::int64_t frame) override {
        // Clamped, so a negative frame means the start and one past the end makes the next Read
        // give 0.
        next_ = static_cast<std::size_t>(std::clamp<std::int64_t>(frame, 0, clip_.frames()));
        return true;
    }

  private:
    AudioClip clip_;
    std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> ClipDecoder(AudioClip clip) {
    return std::make_unique<InMemoryDecoder>(std::move(clip));
}

}  // namespace morvane::host
