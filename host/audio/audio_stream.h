// A file's audio, delivered in order a block at a time: two channels of
// float samples at kAnalysisRate for the analysis, resampled with
// libsamplerate when the file has another rate, and beside them the same
// samples at the file's own rate for the sound track (track()). Nothing
// holds more than a block, so a song of any length decodes in the same
// memory.
//
// The stream enforces the duration limit as samples arrive, and tells a
// file that ends early apart from one that ends where it says: a FLAC cut
// short, an MP3 cut in the middle of a frame, a decoding error that the
// decoder cannot get past or a time stamp that leaps past the file's end
// give the audio that decoded up to there and a line for the user
// (earlyEnd()), never an error; damaged stretches that the decoder
// skipped, kept as silence, get a line of their own (damage()). A file
// that gives no sample at all is an error.
#ifndef MORVANE_HOST_AUDIO_AUDIO_STREAM_H
#define MORVANE_HOST_AUDIO_AUDIO_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/decode_limits.h"
#include "host/audio/decoders.h"

struct SRC_STATE_tag;  // libsamplerate's converter state

namespace morvane::host {

// Frames a decoder reads per step.
inline constexpr std::size_t kDecodeChunkFrames = 4096;

class AudioStream {
  public:
    // Reads up to the first samples, so that a file without any fails
    // here, before anything is written. Throws AudioError.
    AudioStream(std::unique_ptr<Decoder> decoder, const DecodeLimits& limits = {});
    ~AudioStream();
    AudioStream(AudioStream&&) noexcept;
    AudioStream& operator=(AudioStream&&) noexcept;

    // The next samples at kAnalysisRate, left and right alternating; empty
    // once the audio has ended. Valid until the next call. Throws
    // AudioError past the duration limit; Interrupted when a stop is
    // requested while ffmpeg decodes.
    std::span<const float> Next();
    // The samples the last Next decoded, at trackRate(); for a file at
    // kAnalysisRate the very samples Next returned. Valid until the next
    // call of Next.
    std::span<const float> track() const { return resampler_ ? track_ : output_; }
    // The file's own sample rate, at which track() comes.
    int trackRate() const { return decoder_->sampleRate(); }

    // Frames delivered so far.
    std::int64_t delivered() const { return delivered_; }
    // Whether Next has nothing more to give.
    bool ended() const { return ended_ && !primed_; }
    // The length the file states, in frames at kAnalysisRate.
    StatedLength expected() const;
    // Once ended: what to tell the user when the audio ended before the end
    // of the file ("decoding stopped at 8.882 s of the 10.000 s the file
    // states"); empty when it ended where it should.
    const std::string& earlyEnd() const { return earlyEnd_; }
    // Once ended: where damaged stretches were skipped and kept as silence
    // ("damaged audio skipped at 14.838 s (0.093 s), kept as silence");
    // empty when there were none.
    const std::string& damage() const { return damage_; }

  private:
    struct ResamplerDeleter {
        void operator()(SRC_STATE_tag* state) const;
    };

    // Decodes one chunk and adds what it gives to output_; sets ended_ at
    // the end of the audio.
    void DecodeChunk();
    void Convert(const float* stereo, std::size_t frames, bool endOfInput);
    void DescribeEnd();

    std::unique_ptr<Decoder> decoder_;
    DecodeLimits limits_;
    double ratio_ = 1.0;
    std::unique_ptr<SRC_STATE_tag, ResamplerDeleter> resampler_;
    std::vector<float> input_;   // one chunk at the source's rate
    std::vector<float> output_;  // what Next hands out
    std::vector<float> track_;   // what Next decoded, at the file's rate, when it is resampled
    std::vector<float> converted_;
    std::int64_t framesIn_ = 0;  // at the source's rate
    std::int64_t delivered_ = 0;
    bool primed_ = false;  // output_ holds the first samples, not yet handed out
    bool ended_ = false;
    std::string earlyEnd_;
    std::string damage_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_AUDIO_STREAM_H
