/*
 * Checks a stream's channels and rate against the limits and words the AudioError for a breach;
 * ThrowTooLong compares nothing itself, so its caller must have measured the length.
 */
#include "host/audio/decode_limits.h"

#include <cmath>
#include <string>

#include "numeric/truncate.h"

namespace morvane::host {

std::string DescribeDuration(double seconds) {
    // The lower bound keeps 0 out, whose remainder is 0 too: it reads "0 s", and 5400 reads "5400
    // s".
    if (seconds >= 3600.0 && std::fmod(seconds, 3600.0) == 0.0) {
        const double hours = seconds / 3600.0;
        return std::to_string(TruncateToInt32(hours)) + (hours == 1.0 ? " hour" : " hours");
    }
    std::string text = std::to_string(seconds);
    // The decimal point stops the erasing, so 100.000000 becomes "100." and keeps its own zeros;
    // the point goes next.
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text + " s";
}

void CheckFormat(int channels, int sampleRate, const DecodeLimits& limits) {
    if (channels < 1) {
        throw AudioError("no audio channels");
    }
    if (channels > limits.maxChannels) {
        throw AudioError(std::to_string(channels) + " channels, more than the limit of " +
                         std::to_string(limits.maxChannels));
    }
    // Both bounds are themselves accepted: by default 1000 and 768000 Hz pass.
    if (sampleRate < limits.minSampleRate || sampleRate > limits.maxSampleRate) {
        throw AudioError("sample rate " + std::to_string(sampleRate) + " Hz, outside " +
                         std::to_string(limits.minSampleRate) + " to " +
                         std::to_string(limits.maxSampleRate) + " Hz");
    }
}

void ThrowTooLong(const DecodeLimits& limits) {
    throw AudioError("longer than the limit of " + DescribeDuration(limits.maxSeconds));
}

}  // namespace morvane::host
