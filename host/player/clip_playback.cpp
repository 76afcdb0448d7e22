/*
 * Combines a song's optional sound and optional separate clock into one frame source. The separate
 * clock gives the position when present, otherwise the sound does; pauses and seeks go to both,
 * which keeps them in step. The constructor rejects having neither, and clock() and Finished()
 * rely on that when they dereference.
 */
#include "host/player/clip_playback.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace morvane::host {

ClipPlayback::ClipPlayback(PlayedAudio& audio, std::unique_ptr<AudioOutput> sound,
                           std::unique_ptr<PlaybackClock> clock)
    : audio_(audio), sound_(std::move(sound)), ownClock_(std::move(clock)) {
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

std::int64_t ClipPlayback::Last() const {
    // Until the length is known, the maximum leaves Position without an upper limit.
    return audio_.length().value_or(std::numeric_limits<std::int64_t>::max());
}

std::int64_t ClipPlayback::Position() const {
    return std::clamp<std::int64_t>(clock().Position(), 0, Last());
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
    // Worked out once, before either clock moves, so both seek to the same place. Seeking by -500
    // from 200 gives 0.
    std::int64_t target = std::max<std::int64_t>(Position() + samples, 0);
    // Past the end: at the end, as soon as the song is known to end there.
    if (audio_.EndsBy(target)) {
        target = Last();
    }
    if (sound_) {
        sound_->SeekTo(target);
    }
    if (ownClock_) {
        ownClock_->SeekTo(target);
    }
}

bool ClipPlayback::Finished() const {
    if (!ownClock_) {
        return sound_->Drained();
    }
    // Uses the clock's own position, without the clamp in Position().
    return audio_.EndsBy(ownClock_->Position());
}

void ClipPlayback::FramePresented() {
    if (ownClock_) {
        ownClock_->FramePresented();
    }
}

}  // namespace morvane::host
