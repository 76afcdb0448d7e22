// The clocks that say which sample of a clip the picture shows.
//
// While a song plays, the audio device is the clock (AudioOutput). Two
// others stand in for it:
//   - OwnClock, when no audio device could be opened: the picture still
//     runs, at the pace of the system's monotonic clock;
//   - SteppedClock, for tests: one frame period per presented frame, so that
//     a run shows exactly the positions a rendered video would show, frame
//     for frame, whatever the machine's speed.
// Positions are sample indices into the clip; pause and seek act on all
// three in the same way.
#ifndef MORVANE_HOST_PLAYER_PLAYBACK_CLOCK_H
#define MORVANE_HOST_PLAYER_PLAYBACK_CLOCK_H

#include <chrono>
#include <cstdint>

#include "analysis/frame_rate.h"

namespace morvane::host {

class PlaybackClock {
  public:
    virtual ~PlaybackClock() = default;
    // The sample being heard (or that would be).
    virtual std::int64_t Position() const = 0;
    virtual void SetPaused(bool paused) = 0;
    // Playback goes on from this sample.
    virtual void SeekTo(std::int64_t position) = 0;
    // Called once after each presented frame.
    virtual void FramePresented() {}
};

class OwnClock final : public PlaybackClock {
  public:
    explicit OwnClock(int sampleRate);
    std::int64_t Position() const override;
    void SetPaused(bool paused) override;
    void SeekTo(std::int64_t position) override;

  private:
    using Clock = std::chrono::steady_clock;
    int sampleRate_;
    std::int64_t origin_ = 0;
    Clock::duration runBefore_{};  // time played since origin, up to the last pause
    Clock::time_point runningSince_;
    bool paused_ = false;
};

// Frame k after the last seek (or the start) shows origin + FramePosition(k):
// the same positions as frame k of a rendered video at that frame rate.
class SteppedClock final : public PlaybackClock {
  public:
    SteppedClock(FrameRate framesPerSecond, int sampleRate);
    std::int64_t Position() const override;
    void SetPaused(bool paused) override { paused_ = paused; }
    void SeekTo(std::int64_t position) override;
    void FramePresented() override;

  private:
    FrameRate framesPerSecond_;
    int sampleRate_;
    std::int64_t origin_ = 0;
    std::int64_t steps_ = 0;
    bool paused_ = false;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_PLAYBACK_CLOCK_H
