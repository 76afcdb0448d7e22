/*
 * Joins an optional audio output and an optional separate clock into one source with a single
 * position. Pauses and seeks go to both, while the position and the end of playback are read from
 * the separate clock when there is one and from the sound otherwise.
 */
#include "host/player/clip_playback.h"

#include <algorithm>
#include <stdexcept>

namespace morvane::host {

ClipPlayback::ClipPlayback(const AudioClip& clip, std::unique_ptr<AudioOutput> sound,
                           std::unique_ptr<PlaybackClock> clock)
    : clip_(clip), sound_(std::move(sound)), ownClock_(std::move(clock)) {
    if (!sound_ && !ownClock_) {
        throw std::invalid_argument("a clip playback needs a clock");
    }
}

const PlaybackClock& ClipPlayback::clock() const {
    return ownClock_ ? *ownClock_ : *sound_;
}

void ClipPlayback::Update() {
    if (sound_) {
        sound_->Update();
    }
}

std::int64_t ClipPlayback::Position() const {
    return std::clamp<std::int64_t>(clock().Position(), 0, clip_.frames());
}

void ClipPlayback::SetPaused(bool paused) {
    if (sound_) {
        sound_->SetPaused(paused);
    }
    if (ownClock_) {
        ownClock_->SetPaused(paused);
    }
}

void ClipPlayback::SeekBy(std::int64_t samples) {
    // The target is worked out once, before either seek moves the clock it is read from, so both
    // land on the same sample. At position 1000, a step of -5000 gives 0.
    const std::int64_t target = std::clamp<std::int64_t>(Position() + samples, 0, clip_.frames());
    if (sound_) {
        sound_->SeekTo(target);
    }
    if (ownClock_) {
        ownClock_->SeekTo(target);
    }
}

bool ClipPlayback::Finished() const {
    // Without a separate clock the end is the sound's queue running empty, not a position.
    if (!ownClock_) {
        return sound_->Drained();
    }
    return ownClock_->Position() >= clip_.frames();
}

void ClipPlayback::FramePresented() {
    if (ownClock_) {
        ownClock_->FramePresented();
    }
}

}  // namespace morvane::host
