// The recent part of an AudioStream, for the frames of a run: it decodes
// as far as a frame needs and keeps only the samples a reader still needs,
// so the memory a run takes stays the same however long the song is.
//
// Two readers share it: the analysis, which asks for the 512 samples that
// end at each call's position, in order, and the audio track of a video,
// which takes every sample once, in order. The samples from the older of
// the two readers' places to the newest decoded are kept; in a render the
// two stay within about a second of each other (the encoder takes audio
// only a little ahead of the frames it has), so that is all there is.
#ifndef MORVANE_HOST_AUDIO_STREAMED_AUDIO_H
#define MORVANE_HOST_AUDIO_STREAMED_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/frame_analysis.h"
#include "analysis/module_calls.h"
#include "host/audio/audio_stream.h"

namespace morvane::host {

class StreamedAudio final : public CallAudio {
  public:
    // keepTrack: whether the audio track reader takes the samples; without
    // it they are dropped once the analysis has passed them.
    StreamedAudio(AudioStream stream, bool keepTrack);

    int sampleRate() const { return kAnalysisRate; }
    // Frames decoded so far.
    std::int64_t decoded() const { return first_ + held(); }
    bool ended() const { return stream_.ended(); }
    const AudioStream& stream() const { return stream_; }

    // Decodes until at least `frames` are known or the audio ends; true
    // when there are that many.
    bool Reach(std::int64_t frames);

    // The window of samples that ends at position (at least 0), decoding
    // up to it first. The samples before the previous window's start are
    // dropped for the analysis: windows must come in order.
    void Window(std::int64_t position, AnalysisWindow& out) override;

    // For the audio track: the next samples it has not taken, left and
    // right alternating, at most maxFrames, decoding more when it has taken
    // all; empty at the end. Valid until the next call of any member.
    std::span<const float> TakeTrack(std::size_t maxFrames);

    // Frames held in memory now.
    std::int64_t held() const { return static_cast<std::int64_t>(samples_.size() / 2 - start_); }

  private:
    bool DecodeMore();
    void Drop();
    float Left(std::int64_t frame) const;
    float Right(std::int64_t frame) const;

    AudioStream stream_;
    bool keepTrack_;
    std::vector<float> samples_;  // interleaved, frames first_ - start_ on
    std::size_t start_ = 0;       // index of frame first_ in samples_, in frames
    std::int64_t first_ = 0;      // the oldest frame held
    std::int64_t analysisFrom_ = 0;
    std::int64_t trackNext_ = 0;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_STREAMED_AUDIO_H
