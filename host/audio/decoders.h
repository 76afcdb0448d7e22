// The two decoders DecodeAudioFile (decode.h) tries in turn. Both deliver
// through a StereoSink (sample_sink.h), so both keep the first two
// channels, enforce the limits and resample alike; both throw AudioError
// for a file beyond the limits.
#ifndef MORVANE_HOST_AUDIO_DECODERS_H
#define MORVANE_HOST_AUDIO_DECODERS_H

#include <filesystem>

#include "host/audio/audio_clip.h"
#include "host/audio/decode_limits.h"

namespace morvane::host {

// libsndfile (sndfile_decoder.cpp): WAV, FLAC, Ogg Vorbis, Opus and MP3,
// read to the end whatever length the file states. Mono feeds both
// channels; of more channels the first two are kept (in WAV's order front
// left and front right). Returns false when libsndfile cannot open the
// file; throws AudioError for one it opens but cannot decode.
bool DecodeWithSndfile(const std::filesystem::path& file, const DecodeLimits& limits,
                       AudioClip& clip);

// The ffmpeg program (ffmpeg_decoder.cpp), for what libsndfile cannot read
// (AAC/M4A, audio inside video files): it mixes down to stereo floats at
// kAnalysisRate itself and streams them through a pipe. Throws AudioError
// when ffmpeg is missing, fails or is killed (with its reason); Interrupted
// when a stop is requested meanwhile.
void DecodeWithFfmpeg(const std::filesystem::path& file, const DecodeLimits& limits,
                      AudioClip& clip);

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DECODERS_H
