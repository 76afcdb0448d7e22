/*
 * Plays stereo float audio through SDL's queue and serves as a clock based on what has been
 * queued. Update reads chunks at handed_, queues them and advances handed_; Position combines that
 * index with what is still waiting. SeekTo empties the queue, moves handed_ and origin_ together
 * and refills. The device stays paused until the first Update, which applies any pause requested
 * before it.
 */
#include "host/player/audio_output.h"

#include <SDL.h>

#include <algorithm>

#include "host/player/heard_position.h"
#include "host/player/sdl_session.h"

namespace morvane::host {
namespace {

// A sample here covers both channels: two 4-byte floats, so 16384 queued bytes are 2048 samples.
constexpr std::int64_t kBytesPerSample = 2 * static_cast<std::int64_t>(sizeof(float));
constexpr std::int64_t kChunkSamples = 2048;

}  // namespace

AudioOutput::AudioOutput(PlayedAudio& audio, std::int64_t latencyMilliseconds)
    : audio_(audio),
      latency_(MillisecondsToSamples(latencyMilliseconds, audio.sampleRate())),
      deviceBuffer_(kDeviceBufferSamples) {
    // The sound libraries' own noise about a missing device stays unseen;
    // the failure comes back as SDL's error.
    const QuietStandardError quiet;
    SDL_AudioSpec wanted{};
    wanted.freq = audio.sampleRate();
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kDeviceBufferSamples;
    wanted.callback = nullptr;  // queue mode: SDL_QueueAudio
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        throw AudioDeviceError(SdlErrorText("no playback device"));
    }
    deviceBuffer_ = obtained.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    deviceName_ = driver != nullptr ? driver : "default";
    interleaved_.resize(static_cast<std::size_t>(2 * kChunkSamples));
}

AudioOutput::~AudioOutput() {
    SDL_CloseAudioDevice(device_);
}

std::int64_t AudioOutput::QueuedSamples() const {
    return static_cast<std::int64_t>(SDL_GetQueuedAudioSize(device_)) / kBytesPerSample;
}

void AudioOutput::Update() {
    std::int64_t queued = QueuedSamples();
    // The level is checked before each read, so an empty queue takes four full chunks of 2048 to
    // reach 8192, and a queue just short of that still gets another.
    while (queued < kQueueAheadSamples && !handedAll_) {
        const auto count = static_cast<std::int64_t>(audio_.Read(handed_, interleaved_));
        if (count == 0) {
            handedAll_ = true;
            break;
        }
        if (SDL_QueueAudio(device_, interleaved_.data(),
                           static_cast<std::uint32_t>(count * kBytesPerSample)) != 0) {
            break;  // the device is gone; the clock then stands still
        }
        // Advanced only after SDL accepts the chunk, so a failed one is not counted as handed over
        // and the next Update reads from the same place.
        handed_ += count;
        queued += count;
    }
    // Starting after the fill gives the device samples to play from its first buffer.
    if (!started_) {
        started_ = true;
        SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
    }
}

bool AudioOutput::Drained() const {
    // An empty queue alone may just mean that Update is late, so the end of the audio must have
    // been reached too.
    return handedAll_ && QueuedSamples() == 0;
}

std::int64_t AudioOutput::Position() const {
    return HeardPosition(handed_, QueuedSamples() + deviceBuffer_, latency_, origin_);
}

void AudioOutput::SetPaused(bool paused) {
    paused_ = paused;
    if (started_) {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }
}

void AudioOutput::SeekTo(std::int64_t position) {
    // Samples from the old position must go first, or they would play before the new ones and
    // count in the queue length.
    SDL_ClearQueuedAudio(device_);
    handed_ = std::max<std::int64_t>(position, 0);
    if (audio_.EndsBy(handed_)) {
        handed_ = *audio_.length();
    }
    // Lets Update read again after a seek back from the end.
    handedAll_ = false;
    origin_ = handed_;
    Update();
}

}  // namespace morvane::host
