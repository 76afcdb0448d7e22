// Where the player's audio comes from: a clip being played, or live input.
// The player asks it once a frame for its clock (Elapsed), and its module
// calls (analysis/module_calls.h) ask it for the samples each one analyses.
#ifndef MORVANE_HOST_PLAYER_FRAME_SOURCE_H
#define MORVANE_HOST_PLAYER_FRAME_SOURCE_H

#include <cstdint>

#include "analysis/audio_clip.h"
#include "analysis/frame_analysis.h"
#include "analysis/module_calls.h"

namespace morvane::host {

class FrameSource : public CallAudio {
  public:
    // Once a frame, before the position is read: feeds or drains the device.
    virtual void Update() = 0;
    // The audio and the position being heard in it.
    virtual const AudioClip& clip() const = 0;
    virtual std::int64_t Position() const = 0;
    // Samples played (or captured) since the start: the clock that the
    // module's calls are due by.
    virtual std::int64_t Elapsed() const { return Position(); }
    // Each call is analysed at its own position in clip(). Live input,
    // whose clip holds only the newest samples, analyses them at
    // Position() on every call instead.
    void Window(std::int64_t position, AnalysisWindow& out) override {
        ClipWindow(clip(), position, out);
    }

    virtual void SetPaused(bool paused) = 0;
    // Moves by this many samples, within the audio; live input cannot.
    virtual void SeekBy(std::int64_t samples) = 0;
    // True when there is nothing more to show.
    virtual bool Finished() const = 0;
    // Called once after each presented frame.
    virtual void FramePresented() {}
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_FRAME_SOURCE_H
