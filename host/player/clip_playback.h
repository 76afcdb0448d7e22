// A song played through the audio output, or shown without sound, decoded
// as it plays (played_audio.h).
//
// The clock is the audio output itself when there is one; otherwise (no
// device) the player's own clock; in tests a stepped clock, while the sound,
// if any, still plays and follows every pause and seek.
#ifndef MORVANE_HOST_PLAYER_CLIP_PLAYBACK_H
#define MORVANE_HOST_PLAYER_CLIP_PLAYBACK_H

#include <memory>

#include "host/player/audio_output.h"
#include "host/player/frame_source.h"
#include "host/player/playback_clock.h"

namespace morvane::host {

class ClipPlayback final : public FrameSource {
  public:
    // sound may be null (no device). clock may be null when sound is not:
    // then the sound is the clock. The audio must outlive the object.
    ClipPlayback(PlayedAudio& audio, std::unique_ptr<AudioOutput> sound,
                 std::unique_ptr<PlaybackClock> clock);

    void Update() override;
    int sampleRate() const override { return audio_.sampleRate(); }
    void Window(std::int64_t position, AnalysisWindow& out) override {
        audio_.Window(position, out);
    }
    std::int64_t Position() const override;
    void SetPaused(bool paused) override;
    void SeekBy(std::int64_t samples) override;
    bool Finished() const override;
    void FramePresented() override;

  private:
    const PlaybackClock& clock() const;
    // The last sample's position: the song's end once known, else as far
    // as a position can go.
    std::int64_t Last() const;

    PlayedAudio& audio_;
    std::unique_ptr<AudioOutput> sound_;
    std::unique_ptr<PlaybackClock> ownClock_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_CLIP_PLAYBACK_H
