/*
 * Captures stereo sound through SDL's queue into a window of fixed length that holds the newest
 * samples at its end. Update drains the queue through scratch_ and Append slides each block into
 * the window. captured_ counts everything taken from the device, and TimeStamp is derived from it.
 */
#include "host/player/live_input.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>

#include "host/player/sdl_session.h"

namespace morvane::host {
namespace {

constexpr std::int64_t kBytesPerSample = 2 * static_cast<std::int64_t>(sizeof(float));
constexpr std::int64_t kScratchSamples = 4096;

}  // namespace

// A name is tried before a number, so a device actually called "2" wins over the device at index
// 2. An empty argument passes through and stands for the default device.
std::string CaptureDeviceNamed(const std::string& argument) {
    if (argument.empty()) {
        return argument;
    }
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name != nullptr && argument == name) {
            return argument;
        }
    }
    int index = -1;
    const char* end = argument.data() + argument.size();
    const auto [stop, error] = std::from_chars(argument.data(), end, index);
    // Requiring the parse to stop at the end turns away text such as "2nd", which would otherwise
    // be read as 2.
    if (error == std::errc() && stop == end && index >= 0 && index < count) {
        const char* name = SDL_GetAudioDeviceName(index, 1);
        if (name != nullptr) {
            return name;
        }
    }
    throw AudioDeviceError("no capture device '" + argument +
                           "' (see 'morvane devices' for the list)");
}

LiveInput::LiveInput(const std::string& device) {
    // The sound libraries' own noise about a missing device stays unseen;
    // the failure comes back as SDL's error.
    const QuietStandardError quiet;
    deviceName_ = CaptureDeviceNamed(device);
    SDL_AudioSpec wanted{};
    wanted.freq = kAnalysisRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kDeviceBufferSamples;
    wanted.callback = nullptr;  // queue mode: SDL_DequeueAudio
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(deviceName_.empty() ? nullptr : deviceName_.c_str(), 1, &wanted,
                                  &obtained, 0);
    if (device_ == 0) {
        throw AudioDeviceError(SdlErrorText("no capture device"));
    }
    // Filled in only after the open, where an empty name is what selects the default device.
    if (deviceName_.empty()) {
        deviceName_ = "default capture device";
    }
    window_.sampleRate = kAnalysisRate;
    // The window starts at full length and silent, so Append can always shift and overwrite
    // without resizing.
    window_.left.assign(static_cast<std::size_t>(kLiveWindowSamples), 0.0F);
    window_.right.assign(static_cast<std::size_t>(kLiveWindowSamples), 0.0F);
    scratch_.resize(static_cast<std::size_t>(2 * kScratchSamples));
    // SDL opens devices paused, so nothing is captured before this call.
    SDL_PauseAudioDevice(device_, 0);
}

LiveInput::~LiveInput() {
    SDL_CloseAudioDevice(device_);
}

void LiveInput::Update() {
    // One call takes at most 4096 samples, so the loop repeats until the queue is empty and no
    // backlog builds up behind the picture.
    for (;;) {
        const std::uint32_t bytes = SDL_DequeueAudio(
            device_, scratch_.data(), static_cast<std::uint32_t>(scratch_.size() * sizeof(float)));
        const std::int64_t count = static_cast<std::int64_t>(bytes) / kBytesPerSample;
        if (count == 0) {
            return;
        }
        // While paused, samples are still drained and counted but not shown: the window freezes,
        // the time stamp keeps moving, and resuming does not replay old sound.
        captured_ += count;
        if (!paused_) {
            Append(scratch_.data(), count);
        }
    }
}

void LiveInput::Append(const float* interleaved, std::int64_t count) {
    // Only the newest samples that fit are kept. With a window of 4 and 6 arriving, 2 are skipped
    // and 4 kept; the shift then leaves the old values in place, and the loop overwrites them all.
    const std::int64_t kept = std::min(count, kLiveWindowSamples);
    const std::int64_t skipped = count - kept;
    const auto shift = static_cast<std::ptrdiff_t>(kept);
    std::shift_left(window_.left.begin(), window_.left.end(), shift);
    std::shift_left(window_.right.begin(), window_.right.end(), shift);
    const std::int64_t start = kLiveWindowSamples - kept;
    for (std::int64_t i = 0; i < kept; ++i) {
        const auto from = static_cast<std::size_t>(2 * (skipped + i));
        const auto to = static_cast<std::size_t>(start + i);
        window_.left[to] = interleaved[from];
        window_.right[to] = interleaved[from + 1];
    }
}

std::optional<std::uint32_t> LiveInput::TimeStamp() const {
    // Milliseconds of captured audio, not wall time; the cast wraps after 2^32 ms, about 49.7
    // days.
    return static_cast<std::uint32_t>(captured_ * 1000 / kAnalysisRate);
}

}  // namespace morvane::host
