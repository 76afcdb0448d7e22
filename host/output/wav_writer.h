// Writing a clip as a 16-bit PCM WAV file (libsndfile), as the tests write
// the songs they run the program on.
#ifndef MORVANE_HOST_OUTPUT_WAV_WRITER_H
#define MORVANE_HOST_OUTPUT_WAV_WRITER_H

#include <filesystem>

#include "analysis/audio_clip.h"

namespace morvane::host {

// Throws OutputError naming the file.
void WriteWav(const AudioClip& clip, const std::filesystem::path& file);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_WAV_WRITER_H
