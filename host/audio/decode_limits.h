// What a decoder accepts, and the error it reports everything else with.
#ifndef MORVANE_HOST_AUDIO_DECODE_LIMITS_H
#define MORVANE_HOST_AUDIO_DECODE_LIMITS_H

#include <stdexcept>
#include <string>

namespace morvane::host {

// Checked against what the file's header states before anything is decoded,
// and the duration again as samples arrive (MP3, ffmpeg's output and files
// written without their length state no exact one).
struct DecodeLimits {
    int maxChannels = 64;
    int maxSampleRate = 768000;
    double maxSeconds = 4 * 60 * 60;  // four hours
    int minSampleRate = 1000;         // the resampler converts by at most 256 times
};

// Thrown for a file that is missing, unreadable, not audio, or beyond the
// limits. what() is the cause alone, without the file name, e.g.
// "not an audio file libsndfile or ffmpeg can read".
class AudioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws AudioError when a stream's channel count or rate is beyond the
// limits.
void CheckFormat(int channels, int sampleRate, const DecodeLimits& limits);

// "4 hours", "2.5 s": whole hours as such, anything else in seconds
// without trailing zeros; for the limits in messages.
std::string DescribeDuration(double seconds);

// Throws the AudioError of a stream longer than limits.maxSeconds.
[[noreturn]] void ThrowTooLong(const DecodeLimits& limits);

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DECODE_LIMITS_H
