// A short stereo test tone written as a WAV file: 440 Hz on the left and
// 550 Hz on the right at half scale, so that the two channels differ.
#ifndef MORVANE_TESTS_HOST_SUPPORT_TEST_TONE_H
#define MORVANE_TESTS_HOST_SUPPORT_TEST_TONE_H

#include <filesystem>

namespace morvane::testing {

void WriteTone(const std::filesystem::path& file, double seconds);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_TEST_TONE_H
