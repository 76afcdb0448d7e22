// The call clock: when a run's frames are shown and when the module is
// called, in samples at the analysis rate.
//
// The module turns its ball by an amount per Render call, so every host
// calls it at one fixed rate (60 calls a second unless asked otherwise)
// whatever the rate of the frames it shows: call k stands at sample
// position round(k * sampleRate / callRate), and the picture on screen at a
// sample position is the one drawn by the last call at or before it
// (CallAt). Frame n of an output at F frames per second stands at
// round(n * sampleRate / F) and shows that picture. Below the call rate,
// the calls between two frames are made on a buffer of width and height 0:
// the ball turns, nothing is drawn. Above it, one picture is shown by
// several frames. Either way the ball turns at the same speed a second, and
// every host that shows the moment t shows the same picture at any frame
// rate. analysis/module_calls.h makes the calls by this clock.
//
// Nothing here throws (the web page compiles it without exceptions): the
// rates are checked once, by Make, and positions far beyond any song
// saturate rather than overflow.
#ifndef MORVANE_ANALYSIS_FRAME_TIMING_H
#define MORVANE_ANALYSIS_FRAME_TIMING_H

#include <cstdint>
#include <optional>

#include "analysis/frame_rate.h"

namespace morvane {

// The call rate when none is asked for: the rate the module's turn per call
// was made for.
inline constexpr FrameRate kDefaultCallRate{60};

class FrameTiming {
  public:
    // nullopt unless both parts of both rates are from 1 to 2^31 - 1 (as
    // ParseFrameRate reads them) and the sample rate is positive.
    static std::optional<FrameTiming> Make(FrameRate frames, FrameRate calls, int sampleRate);

    FrameRate frames() const { return frames_; }
    FrameRate calls() const { return calls_; }
    int sampleRate() const { return sampleRate_; }

    // The positions of frame n and call k; a negative index stands at 0.
    std::int64_t FramePosition(std::int64_t frame) const;
    std::int64_t CallPosition(std::int64_t call) const;
    // The last call at or before a position (0 for any position before the
    // first call's): the call whose picture is on screen there.
    std::int64_t CallAt(std::int64_t position) const;
    // The call whose picture frame n shows.
    std::int64_t CallOfFrame(std::int64_t frame) const { return CallAt(FramePosition(frame)); }

    // Frame n is part of audio of `samples` samples when its time n / F
    // comes before the audio's end: so a run has ceil(samples * F / rate)
    // frames, and the video lasts as long as the audio. The fewest samples
    // for which frame n is part of the audio.
    std::int64_t SamplesForFrame(std::int64_t frame) const;
    // Frames of audio of `samples` samples; at least 1.
    std::int64_t FrameCount(std::int64_t samples) const;

    // Index of the frame that is on screen at the given time:
    // floor(seconds * F). nullopt for a time that is NaN, negative or so
    // large that no frame index holds it.
    std::optional<std::int64_t> FrameIndexAt(double seconds) const;

  private:
    FrameTiming(FrameRate frames, FrameRate calls, int sampleRate)
        : frames_(frames), calls_(calls), sampleRate_(sampleRate) {}

    FrameRate frames_;
    FrameRate calls_;
    int sampleRate_;
};

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_FRAME_TIMING_H
