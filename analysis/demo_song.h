// The built-in demo piece: about 20 s of stereo music synthesised in code
// (beat, bass, chords, hi-hats, some stereo movement), at the analysis rate.
// Deterministic: the same samples on every run.
#ifndef MORVANE_ANALYSIS_DEMO_SONG_H
#define MORVANE_ANALYSIS_DEMO_SONG_H

#include "analysis/audio_clip.h"

namespace morvane {

AudioClip SynthesizeDemoSong();

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_DEMO_SONG_H
