// Opening audio files as an AudioStream (audio_stream.h) at the analysis
// rate, or decoding them whole into an AudioClip.
//
// libsndfile reads WAV, FLAC, Ogg Vorbis, Opus and MP3; anything it cannot
// read goes to the ffmpeg program as a fallback (decoders.h). Paths go to
// both decoders as they are, so spaces, quotes, non-ASCII letters and a
// leading dash need no care.
#ifndef MORVANE_HOST_AUDIO_DECODE_H
#define MORVANE_HOST_AUDIO_DECODE_H

#include <filesystem>

#include "analysis/audio_clip.h"
#include "host/audio/audio_stream.h"
#include "host/audio/decode_limits.h"

namespace morvane::host {

// Checks that the file can be read and opens it with the decoder that
// takes it; the stream then holds its first samples. Throws AudioError;
// Interrupted when a stop is requested while ffmpeg starts decoding.
AudioStream OpenAudioStream(const std::filesystem::path& file, const DecodeLimits& limits = {});

// The rest of a stream as one clip.
AudioClip ReadWhole(AudioStream& stream);

// The whole file as one clip; what it ends with early is dropped (see
// AudioStream::earlyEnd). Throws as OpenAudioStream does.
AudioClip DecodeAudioFile(const std::filesystem::path& file, const DecodeLimits& limits = {});

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DECODE_H
