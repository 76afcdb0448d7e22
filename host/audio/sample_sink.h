// Where a decoder delivers its samples: interleaved stereo floats at the
// source's rate in, an AudioClip at kAnalysisRate out. The sink enforces
// the duration limit as samples arrive and resamples with libsamplerate
// when the source's rate differs.
#ifndef MORVANE_HOST_AUDIO_SAMPLE_SINK_H
#define MORVANE_HOST_AUDIO_SAMPLE_SINK_H

#include <cstddef>
#include <memory>
#include <vector>

#include "host/audio/audio_clip.h"
#include "host/audio/decode_limits.h"

struct SRC_STATE_tag;  // libsamplerate's converter state

namespace morvane::host {

// Frames a decoder reads per step and hands to Push.
inline constexpr std::size_t kDecodeChunkFrames = 4096;

class StereoSink {
  public:
    // Empties the clip and sets its rate. Throws AudioError.
    StereoSink(int sourceRate, const DecodeLimits& limits, AudioClip& clip);

    // Makes room for a source length already checked against the limit,
    // so that the clip does not grow by doubling.
    void Reserve(double sourceFrames);

    // Takes frames * 2 floats, left and right alternating. Throws
    // AudioError past the duration limit.
    void Push(const float* stereo, std::size_t frames);

    // Flushes the resampler; throws AudioError when no sample arrived.
    void Finish();

  private:
    struct ResamplerDeleter {
        void operator()(SRC_STATE_tag* state) const;
    };

    void Append(const float* stereo, std::size_t frames);
    void Convert(const float* stereo, std::size_t frames, bool endOfInput);

    AudioClip& clip_;
    double maxFrames_;
    double ratio_;
    const DecodeLimits& limits_;
    std::size_t framesIn_ = 0;
    std::unique_ptr<SRC_STATE_tag, ResamplerDeleter> resampler_;
    std::vector<float> output_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_SAMPLE_SINK_H
