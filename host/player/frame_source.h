// Where the player's audio comes from: a clip being played, or live input.
// The player asks it once a frame for the audio to analyse and the sample
// position to analyse it at.
#ifndef MORVANE_HOST_PLAYER_FRAME_SOURCE_H
#define MORVANE_HOST_PLAYER_FRAME_SOURCE_H

#include <cstdint>
#include <optional>

#include "analysis/audio_clip.h"

namespace morvane::host {

class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Once a frame, before the position is read: feeds or drains the device.
    virtual void Update() = 0;
    // The audio and the position of this frame in it.
    virtual const AudioClip& clip() const = 0;
    virtual std::int64_t Position() const = 0;
    // Samples played (or captured) since the start: the clock that the
    // module's calls are due by.
    virtual std::int64_t Elapsed() const { return Position(); }
    // Whether each call is analysed at its own position in clip(): true for
    // a clip being played, false for live input, whose clip holds only the
    // newest samples, analysed at Position() by every call.
    virtual bool HasTimeline() const { return true; }
    // The frame's TimeStamp when it is not the position's milliseconds.
    virtual std::optional<std::uint32_t> TimeStamp() const { return std::nullopt; }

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
