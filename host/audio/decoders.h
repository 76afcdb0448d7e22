// The decoders an AudioStream (audio_stream.h) reads a file through, tried
// in turn by OpenAudioStream (decode.h), and one for audio already in
// memory. Each delivers the audio in order as interleaved stereo floats at
// its own sample rate: mono feeds both channels, and of more channels the
// first two are kept.
#ifndef MORVANE_HOST_AUDIO_DECODERS_H
#define MORVANE_HOST_AUDIO_DECODERS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/audio_clip.h"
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
    // end. A decoding error ends the audio, as the end of the file does:
    // what decoded before it stays good. Throws AudioError for a failure
    // that is not the file's (a decoder that was killed).
    virtual std::size_t Read(float* stereo, std::size_t frames) = 0;
    // Once Read has returned 0: the decoder's reason when an error ended
    // the audio, or empty when it ended cleanly.
    virtual std::string failure() const = 0;
};

// libsndfile (sndfile_decoder.cpp): WAV, FLAC, Ogg Vorbis, Opus and MP3,
// read to the end whatever length the file states. nullptr when libsndfile
// cannot open the file. Throws AudioError for a format beyond the limits
// and for an exact stated length beyond them.
std::unique_ptr<Decoder> OpenWithSndfile(const std::filesystem::path& file,
                                         const DecodeLimits& limits);

// The ffmpeg program (ffmpeg_decoder.cpp), for what libsndfile cannot read
// (AAC/M4A, audio inside video files): it mixes down to stereo floats at
// kAnalysisRate itself and streams them through a pipe. Throws AudioError
// when ffmpeg is missing or cannot start.
std::unique_ptr<Decoder> OpenWithFfmpeg(const std::filesystem::path& file);

// A clip in memory (the demo piece), handed out as it is.
std::unique_ptr<Decoder> ClipDecoder(AudioClip clip);

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DECODERS_H
