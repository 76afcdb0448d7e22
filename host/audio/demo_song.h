// The built-in demo piece: about 20 s of stereo music synthesised in code
// (beat, bass, chords, hi-hats, some stereo movement), at the analysis rate.
// Deterministic: the same samples on every run.
#ifndef MORVANE_HOST_AUDIO_DEMO_SONG_H
#define MORVANE_HOST_AUDIO_DEMO_SONG_H

#include "host/audio/audio_clip.h"

namespace morvane::host {

AudioClip SynthesizeDemoSong();

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DEMO_SONG_H
