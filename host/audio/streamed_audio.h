// The recent part of an AudioStream, for the frames of a run: it decodes
// as far as a frame needs and keeps only the samples a reader still needs,
// so the memory a run takes stays the same however long the song is.
//
// Two readers share it: the analysis, which asks for the 512 samples at
// kAnalysisRate that end at each call's position, in order, and the audio
// track of a video, which takes every sample once, in order, at the file's
// own rate. Each reader's samples are kept from its place to the newest
// decoded; in a render the two stay within about a second of each other
// (the encoder takes audio only a little ahead of the frames it has), so
// that is all there is.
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
    // The rate of the samples TakeTrack hands out: the file's own.
    int trackRate() const { return stream_.trackRate(); }
    // Frames decoded so far, at kAnalysisRate.
    std::int64_t decoded() const { return analysis_.end(); }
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

    // Frames held in memory now, for both readers.
    std::int64_t held() const { return analysis_.held() + track_.held(); }

  private:
    // Interleaved stereo frames from first() on, dropped from the front.
    class Samples {
      public:
        void Append(std::span<const float> block);
        // Lets go of the frames before `frame`.
        void DropBefore(std::int64_t frame);
        std::int64_t first() const { return first_; }
        std::int64_t end() const { return first_ + held(); }
        std::int64_t held() const {
            return static_cast<std::int64_t>(samples_.size() / 2 - start_);
        }
        const float* At(std::int64_t frame) const {
            return samples_.data() + 2 * (start_ + static_cast<std::size_t>(frame - first_));
        }

      private:
        std::vector<float> samples_;
        std::size_t start_ = 0;   // index of frame first_ in samples_, in frames
        std::int64_t first_ = 0;  // the oldest frame held
    };

    bool DecodeMore();

    AudioStream stream_;
    bool keepTrack_;
    Samples analysis_;  // at kAnalysisRate
    Samples track_;     // at the file's rate; empty without keepTrack
    std::int64_t analysisFrom_ = 0;
    std::int64_t trackNext_ = 0;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_STREAMED_AUDIO_H
