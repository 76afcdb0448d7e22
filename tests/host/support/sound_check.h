// Audio fixtures made by ffmpeg at test time, and what an outside reader
// (ffmpeg, ffprobe) makes of a file, for the tests of the host's sound.
#ifndef MORVANE_TESTS_HOST_SUPPORT_SOUND_CHECK_H
#define MORVANE_TESTS_HOST_SUPPORT_SOUND_CHECK_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::testing {

// Runs ffmpeg (quiet, overwriting) with these arguments; true on success.
// Paths are best given as "file:PATH".
bool RunFfmpeg(const std::vector<std::string>& arguments);

// Writes ffmpeg's lavfi audio source (e.g. "sine=f=440:d=2") to file with
// that codec; true on success.
bool MakeSound(const std::filesystem::path& file, const std::string& source,
               const std::string& codec = "pcm_s16le");

// A file's first audio stream as ffmpeg decodes it: interleaved stereo
// floats at `rate` (mixed down by ffmpeg if it has more channels).
std::vector<float> DecodedByFfmpeg(const std::filesystem::path& file, int rate);

// One field of the first audio stream as ffprobe reports it
// ("sample_rate", "channels").
std::string ProbeAudio(const std::filesystem::path& file, const std::string& field);

// The level of one channel (0 left, 1 right) of interleaved stereo samples
// over frames [from, to), in dB relative to full scale (RMS); -inf for
// silence.
double LevelDb(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t to);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_SOUND_CHECK_H
