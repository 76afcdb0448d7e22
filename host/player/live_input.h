// Live audio from a capture device (microphone, line-in, or the monitor of
// a playback device) through SDL's audio capture.
//
// The device's samples are taken from SDL's queue once a frame
// (SDL_DequeueAudio) into a short window that always ends at the newest
// sample; the frame is analysed at the end of that window, so the picture
// shows the latest audio. TimeStamp counts the milliseconds captured since
// the device was opened. Pausing freezes the window (the device keeps
// running and what it captures meanwhile is dropped); seeking does nothing.
//
// Needs SDL's audio subsystem. Throws AudioDeviceError.
#ifndef MORVANE_HOST_PLAYER_LIVE_INPUT_H
#define MORVANE_HOST_PLAYER_LIVE_INPUT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/player/audio_output.h"
#include "host/player/frame_source.h"

namespace morvane::host {

// Samples kept: twice what one frame's analysis reads.
inline constexpr std::int64_t kLiveWindowSamples = 1024;

class LiveInput final : public FrameSource {
  public:
    // device: a name as `morvane devices` lists it, the number in front of
    // it, or empty for the system's default capture device.
    explicit LiveInput(const std::string& device);
    ~LiveInput() override;
    LiveInput(const LiveInput&) = delete;
    LiveInput& operator=(const LiveInput&) = delete;

    void Update() override;
    const AudioClip& clip() const override { return window_; }
    std::int64_t Position() const override { return window_.frames(); }
    std::int64_t Elapsed() const override { return captured_; }
    // The newest samples, whichever call asks.
    void Window(std::int64_t /*position*/, AnalysisWindow& out) override {
        ClipWindow(window_, Position(), out);
    }
    std::optional<std::uint32_t> TimeStamp() const override;
    void SetPaused(bool paused) override { paused_ = paused; }
    void SeekBy(std::int64_t) override {}
    bool Finished() const override { return false; }

    const std::string& deviceName() const { return deviceName_; }

  private:
    void Append(const float* interleaved, std::int64_t count);

    std::uint32_t device_ = 0;
    std::string deviceName_;
    AudioClip window_;
    std::int64_t captured_ = 0;
    bool paused_ = false;
    std::vector<float> scratch_;
};

// The capture device a --capture argument names: empty for the default, a
// listed name, or its number in the list. Throws AudioDeviceError when no
// device matches.
std::string CaptureDeviceNamed(const std::string& argument);

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_LIVE_INPUT_H
