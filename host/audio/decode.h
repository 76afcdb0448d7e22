// Decoding audio files into an AudioClip at the analysis rate.
//
// libsndfile reads WAV, FLAC, Ogg Vorbis, Opus and MP3 (read to the end,
// not trusting the reported length); anything it cannot read goes to the
// ffmpeg program as a fallback (AAC/M4A, audio inside video files), spawned
// with an argument vector. Mono feeds both channels; of more than two
// channels the first two are used. Limits are checked before anything is
// allocated.
#ifndef MORVANE_HOST_AUDIO_DECODE_H
#define MORVANE_HOST_AUDIO_DECODE_H

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/audio/audio_clip.h"

namespace morvane::host {

struct DecodeLimits {
    int maxChannels = 64;
    int maxSampleRate = 768000;
    double maxSeconds = 4 * 60 * 60;  // four hours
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
