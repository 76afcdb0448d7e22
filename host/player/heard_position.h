// Where the listener is in the audio, from the audio device's own count.
//
// The picture follows the audio clock, never the wall clock: the sample
// being heard is the last one handed to the device, less the samples the
// device still holds (SDL's queue plus the device's own buffer), less the
// latency the user sets for what lies beyond (the sound system, the
// speakers, the display). Counting this way keeps picture and sound together
// over a whole song, whatever the drift between the sound card's clock and
// the system's.
#ifndef MORVANE_HOST_PLAYER_HEARD_POSITION_H
#define MORVANE_HOST_PLAYER_HEARD_POSITION_H

#include <cstdint>

namespace morvane::host {

// handed - queued - latency, kept within [origin, handed]. origin is the
// sample the device started from (0, or the target of the last seek): just
// after a seek the device holds nothing yet, and the picture must not show
// audio from before the point the listener asked for. A negative latency
// (picture ahead of the sound) cannot run past what was handed over.
std::int64_t HeardPosition(std::int64_t handed, std::int64_t queued, std::int64_t latency,
                           std::int64_t origin);

// Milliseconds as samples at the given rate, truncated toward zero.
std::int64_t MillisecondsToSamples(std::int64_t milliseconds, int sampleRate);

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_HEARD_POSITION_H
