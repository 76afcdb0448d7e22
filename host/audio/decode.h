// Decoding audio files into an AudioClip at the analysis rate.
//
// libsndfile reads WAV, FLAC, Ogg Vorbis, Opus and MP3; anything it cannot
// read goes to the ffmpeg program as a fallback (decoders.h). Both deliver through one StereoSink
// (sample_sink.h), which keeps two channels, enforces the limits and resamples. Paths go to both
// decoders as they are, so spaces, quotes, non-ASCII letters and a leading dash need no care.
#ifndef MORVANE_HOST_AUDIO_DECODE_H
#define MORVANE_HOST_AUDIO_DECODE_H

#include <filesystem>

#include "host/audio/audio_clip.h"
#include "host/audio/decode_limits.h"

namespace morvane::host {

// Throws AudioError; Interrupted when a stop is requested while ffmpeg
// decodes.
AudioClip DecodeAudioFile(const std::filesystem::path& file, const DecodeLimits& limits = {});

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DECODE_H
