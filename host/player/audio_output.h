// Playing a clip through SDL's audio output, and the audio clock that the
// picture follows.
//
// Samples are handed over with SDL_QueueAudio, a little ahead of time, from
// the player's loop (Update, once a frame). Position() is HeardPosition:
// samples handed over, less what SDL still queues and the device buffer it
// has taken, less the user's latency. The queue is kept about
// kQueueAheadSamples long, so a frame that takes longer than usual (a
// resize, a settings reload) does not starve the device.
//
// Needs SDL's audio subsystem. Throws AudioDeviceError when no playback
// device can be opened.
#ifndef MORVANE_HOST_PLAYER_AUDIO_OUTPUT_H
#define MORVANE_HOST_PLAYER_AUDIO_OUTPUT_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "host/player/playback_clock.h"

namespace morvane::host {

// Samples per device buffer asked for: about 12 ms at 44.1 kHz, so the
// clock moves in steps smaller than a frame at 60 fps.
inline constexpr int kDeviceBufferSamples = 512;
inline constexpr std::int64_t kQueueAheadSamples = 8192;  // about 190 ms

class AudioDeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class AudioOutput final : public PlaybackClock {
  public:
    // Opens the default playback device (stereo float at the clip's rate;
    // SDL converts to what the device takes), paused. The clip must outlive
    // the object.
    AudioOutput(const AudioClip& clip, std::int64_t latencyMilliseconds);
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Tops up the device's queue; starts the device on the first call.
    void Update();
    // True once every sample has been handed over and played.
    bool Drained() const;

    std::int64_t Position() const override;
    void SetPaused(bool paused) override;
    void SeekTo(std::int64_t position) override;

    const std::string& deviceName() const { return deviceName_; }

  private:
    std::int64_t QueuedSamples() const;

    const AudioClip& clip_;
    std::uint32_t device_ = 0;
    std::int64_t latency_;       // samples
    std::int64_t deviceBuffer_;  // samples the device takes at a time
    std::int64_t handed_ = 0;    // index of the next sample to hand over
    std::int64_t origin_ = 0;    // where playback (re)started
    bool paused_ = false;
    bool started_ = false;
    std::string deviceName_;
    std::vector<float> interleaved_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_AUDIO_OUTPUT_H
