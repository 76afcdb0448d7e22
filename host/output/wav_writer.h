// Writing a clip as a 16-bit PCM WAV file (libsndfile): the audio track of
// a video whose audio exists only in memory, such as the built-in demo.
#ifndef MORVANE_HOST_OUTPUT_WAV_WRITER_H
#define MORVANE_HOST_OUTPUT_WAV_WRITER_H

#include <filesystem>

#include "host/audio/audio_clip.h"

namespace morvane::host {

// Throws OutputError naming the file.
void WriteWav(const AudioClip& clip, const std::filesystem::path& file);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_WAV_WRITER_H
