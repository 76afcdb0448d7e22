// The decoders an AudioStream (audio_stream.h) reads a file through, chosen
// by OpenAudioStream (decode.h), and one for audio already in memory. Each
// delivers the audio in order as interleaved stereo floats at the file's
// own sample rate, every channel mixed down and every sample cleaned the
// same way (channel_mix.h).
#ifndef MORVANE_HOST_AUDIO_DECODERS_H
#define MORVANE_HOST_AUDIO_DECODERS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/audio_clip.h"
#include "host/audio/damage_tally.h"
#include "host/audio/decode_limits.h"

namespace morvane::host {

// The length a file states in its header, in frames at its own rate.
struct StatedLength {
    std::int64_t frames = 0;
    bool exact = false;  // false: an estimate (MP3), trusted for progress and not for limits
};

class Decoder {
  public:
    virtual ~Decoder() = default;

    virtual int sampleRate() const = 0;
    // What the file states about its length; frames 0 when it states none
    // (a streamed FLAC, an Ogg cut short, ffmpeg's output).
    virtual StatedLength stated() const = 0;
    // Fills stereo (2 * frames floats) with up to `frames` frames; 0 at the
    // end. A decoding error that the decoder cannot get past ends the
    // audio, as the end of the file does: what decoded before it stays
    // good. Throws AudioError for a failure that is not the file's (a
    // decoder that was killed).
    virtual std::size_t Read(float* stereo, std::size_t frames) = 0;
    // Once Read has returned 0: the decoder's reason when an error ended
    // the audio, or empty when it ended cleanly.
    virtual std::string failure() const = 0;
    // The damaged stretches skipped so far, each handed out as silence.
    virtual DamageTally damage() const { return {}; }
};

// Thrown by OpenWithFfmpeg when there is no ffmpeg to start.
class FfmpegMissing : public AudioError {
  public:
    using AudioError::AudioError;
};

// What libsndfile made of a file.
struct SndfileOpening {
    std::unique_ptr<Decoder> decoder;  // null when libsndfile cannot open it
    // The samples are coded (FLAC, Ogg Vorbis, Opus, MP3), not plain PCM:
    // a damaged frame can cost libsndfile the rest of the file or the
    // audio's timing, where ffmpeg skips it.
    bool coded = false;
    StatedLength stated{};
};

// libsndfile (sndfile_decoder.cpp): WAV, FLAC, Ogg Vorbis, Opus and MP3,
// read to the end whatever length the file states. Throws AudioError for a
// format beyond the limits and for an exact stated length beyond them.
SndfileOpening OpenWithSndfile(const std::filesystem::path& file, const DecodeLimits& limits);

// The ffmpeg program (ffmpeg_decoder.cpp): every channel at the file's own
// rate through a pipe, a packet that fails to decode skipped and its time
// kept as silence (damage()). `stated` is the length the file states, when
// libsndfile has read it; an exact one also bounds how far ahead a packet's
// time stamp may leap before the audio ends there (ffmpeg_streams.h).
// Throws FfmpegMissing when ffmpeg is not installed, AudioError when it
// cannot start, cannot read the file, or the file is beyond the limits.
std::unique_ptr<Decoder> OpenWithFfmpeg(const std::filesystem::path& file,
                                        const DecodeLimits& limits, StatedLength stated = {});

// A clip in memory (the demo piece), handed out as it is.
std::unique_ptr<Decoder> ClipDecoder(AudioClip clip);

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DECODERS_H
