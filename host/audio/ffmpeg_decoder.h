// Decoding with the ffmpeg program, for what libsndfile cannot read
// (AAC/M4A, audio inside video files). ffmpeg converts to stereo floats at
// kAnalysisRate itself and streams them through a pipe.
#ifndef MORVANE_HOST_AUDIO_FFMPEG_DECODER_H
#define MORVANE_HOST_AUDIO_FFMPEG_DECODER_H

#include <filesystem>

#include "host/audio/audio_clip.h"
#include "host/audio/decode_limits.h"

namespace morvane::host {

// Fills the clip. Throws AudioError when ffmpeg is missing, fails or is
// killed (with its reason), and for a stream beyond the limits; Interrupted
// when a stop is requested meanwhile.
void DecodeWithFfmpeg(const std::filesystem::path& file, const DecodeLimits& limits,
                      AudioClip& clip);

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_FFMPEG_DECODER_H
