/*
 * Both clocks work out a position on demand as an origin plus the progress since the last seek:
 * one measures unpaused time, the other counts frames presented while unpaused.
 */
#include "host/player/playback_clock.h"

#include "analysis/frame_analysis.h"

namespace morvane::host {

OwnClock::OwnClock(int sampleRate) : sampleRate_(sampleRate), runningSince_(Clock::now()) {}

std::int64_t OwnClock::Position() const {
    Clock::duration run = runBefore_;
    if (!paused_) {
        run += Clock::now() - runningSince_;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(run).count();
    // Multiplying before dividing keeps the part-second: 1500000 microseconds at 44100 Hz give
    // 66150 samples.
    return origin_ + micros * sampleRate_ / 1000000;
}

void OwnClock::SetPaused(bool paused) {
    // A repeated pause would add the span since runningSince_ twice; a repeated resume would lose
    // it.
    if (paused == paused_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (paused) {
        runBefore_ += now - runningSince_;
    } else {
        runningSince_ = now;
    }
    paused_ = paused;
}

void OwnClock::SeekTo(std::int64_t position) {
    origin_ = position;
    runBefore_ = {};
    runningSince_ = Clock::now();
}

SteppedClock::SteppedClock(FrameRate framesPerSecond, int sampleRate)
    : framesPerSecond_(framesPerSecond), sampleRate_(sampleRate) {}

std::int64_t SteppedClock::Position() const {
    // Taken from the whole step count, so rounding does not build up frame by frame.
    return origin_ + FramePosition(steps_, framesPerSecond_, sampleRate_);
}

void SteppedClock::SeekTo(std::int64_t position) {
    origin_ = position;
    steps_ = 0;
}

void SteppedClock::FramePresented() {
    if (!paused_) {
        ++steps_;
    }
}

}  // namespace morvane::host
