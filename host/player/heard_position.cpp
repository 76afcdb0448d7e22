/*
 * Turns the device's sample counts into a bounded position in the audio.
 */
#include "host/player/heard_position.h"

#include <algorithm>

namespace morvane::host {

std::int64_t HeardPosition(std::int64_t handed, std::int64_t queued, std::int64_t latency,
                           std::int64_t origin) {
    // std::clamp needs its lower bound no greater than its upper one, even if handed is below
    // origin.
    const std::int64_t upper = std::max(origin, handed);
    return std::clamp(handed - queued - latency, origin, upper);
}

std::int64_t MillisecondsToSamples(std::int64_t milliseconds, int sampleRate) {
    // Multiplying first keeps the fraction until the end: 15 ms at 44100 Hz gives 661.
    return milliseconds * sampleRate / 1000;
}

}  // namespace morvane::host
