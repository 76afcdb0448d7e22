// Decoding with libsndfile: WAV, FLAC, Ogg Vorbis, Opus and MP3, read to
// the end whatever length the file states.
#ifndef MORVANE_HOST_AUDIO_SNDFILE_DECODER_H
#define MORVANE_HOST_AUDIO_SNDFILE_DECODER_H

#include <filesystem>

#include "host/audio/audio_clip.h"
#include "host/audio/decode_limits.h"

namespace morvane::host {

// Fills the clip and returns true, or returns false when libsndfile cannot
// open the file. Mono feeds both channels; of more channels the first two
// are kept (in WAV's order front left and front right). Throws AudioError
// for a file it opens but cannot decode, or one beyond the limits.
bool DecodeWithSndfile(const std::filesystem::path& file, const DecodeLimits& limits,
                       AudioClip& clip);

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_SNDFILE_DECODER_H
