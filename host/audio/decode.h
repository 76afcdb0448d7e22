// Decoding audio files into an AudioClip at the analysis rate.
//
// libsndfile reads WAV, FLAC, Ogg Vorbis, Opus and MP3 (read to the end,
// not trusting the reported length); anything it cannot read goes to the
// ffmpeg program as a fallback (AAC/M4A, audio inside video files), spawned
// with an argument vector. Mono feeds both channels; of more than two
// channels the first two are used (in WAV's order front left and front
// right; ffmpeg mixes its input down to stereo itself). Limits are checked
// before anything is allocated. Paths go to both decoders as they are, so
// spaces, quotes, non-ASCII letters and a leading dash need no care.
#ifndef MORVANE_HOST_AUDIO_DECODE_H
#define MORVANE_HOST_AUDIO_DECODE_H

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/audio/audio_clip.h"

namespace morvane::host {

// Checked against what the file's header states before any sample buffer is
// allocated, and the duration again as samples arrive (MP3 and ffmpeg's
// output state no exact length).
struct DecodeLimits {
    int maxChannels = 64;
    int maxSampleRate = 768000;
    double maxSeconds = 4 * 60 * 60;  // four hours
    int minSampleRate = 1000;         // the resampler converts by at most 256 times
};

// Thrown for a file that is missing, unreadable, not audio, or beyond the
// limits. what() is the cause alone, without the file name, e.g.
// "not an audio file libsndfile or ffmpeg can read".
class AudioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

AudioClip DecodeAudioFile(const std::filesystem::path& file, const DecodeLimits& limits = {});

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DECODE_H
