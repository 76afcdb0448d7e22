#include "host/audio/audio_stream.h"

#include <samplerate.h>

#include <cstdio>
#include <string>
#include <utility>

namespace morvane::host {
namespace {

// libsamplerate's converter. Medium quality: its pass band reaches 90% of
// the lower Nyquist frequency, which covers every bin the module reads, and
// it runs several times faster than the best one (docs/audio-analysis.md).
constexpr int kResamplerQuality = SRC_SINC_MEDIUM_QUALITY;

// How far an estimated length (an MP3's) may be off before a file that
// ends sooner counts as cut short: two MP3 frames.
constexpr std::int64_t kEstimateSlackFrames = 2 * 1152;

}  // namespace

void AudioStream::ResamplerDeleter::operator()(SRC_STATE_tag* state) const {
    src_delete(state);
}

AudioStream::AudioStream(std::unique_ptr<Decoder> decoder, const DecodeLimits& limits)
    : decoder_(std::move(decoder)), limits_(limits) {
    const int rate = decoder_->sampleRate();
    // Output frames per input frame: 48000 Hz gives 0.91875, so 4096 frames become about 3763.
    ratio_ = static_cast<double>(kAnalysisRate) / rate;
    if (rate != kAnalysisRate) {
        int error = 0;
        resampler_.reset(src_new(kResamplerQuality, 2, &error));
        if (!resampler_) {
            throw AudioError(std::string("cannot start the resampler: ") + src_strerror(error));
        }
        converted_.resize(2 * kDecodeChunkFrames);
    }
    input_.resize(2 * kDecodeChunkFrames);
    // One chunk may not be enough, as the resampler can take in input before it gives any output.
    while (output_.empty() && !ended_) {
        DecodeChunk();
    }
    if (output_.empty()) {
        const std::string failure = decoder_->failure();
        throw AudioError(failure.empty() ? "no audio samples in the file"
                                         : "decoding failed: " + failure);
    }
    primed_ = true;
}

AudioStream::~AudioStream() = default;
AudioStream::AudioStream(AudioStream&&) noexcept = default;
AudioStream& AudioStream::operator=(AudioStream&&) noexcept = default;

std::span<const float> AudioStream::Next() {
    if (!primed_) {
        output_.clear();
        track_.clear();
        while (output_.empty() && !ended_) {
            DecodeChunk();
        }
    }
    primed_ = false;
    delivered_ += static_cast<std::int64_t>(output_.size() / 2);
    return output_;
}

StatedLength AudioStream::expected() const {
    const StatedLength stated = decoder_->stated();
    // Adding 0.5 before the cast rounds to the nearest frame: 480001 frames at 48000 Hz scale to
    // 441000.92 and give 441001.
    return {static_cast<std::int64_t>(static_cast<double>(stated.frames) * ratio_ + 0.5),
            stated.exact};
}

void AudioStream::DecodeChunk() {
    const std::size_t got = decoder_->Read(input_.data(), kDecodeChunkFrames);
    if (got == 0) {
        if (resampler_) {
            Convert(nullptr, 0, true);
        }
        ended_ = true;
        DescribeEnd();
        return;
    }
    framesIn_ += static_cast<std::int64_t>(got);
    if (static_cast<double>(framesIn_) > limits_.maxSeconds * decoder_->sampleRate()) {
        ThrowTooLong(limits_);
    }
    const auto end = input_.begin() + static_cast<std::ptrdiff_t>(2 * got);
    if (!resampler_) {
        output_.insert(output_.end(), input_.begin(), end);
        return;
    }
    track_.insert(track_.end(), input_.begin(), end);
    Convert(input_.data(), got, false);
}

void AudioStream::Convert(const float* stereo, std::size_t frames, bool endOfInput) {
    // libsamplerate gives no tail for a null input pointer, even with no
    // input frames: the flush needs a valid pointer.
    static constexpr float kNoInput[2] = {0.0F, 0.0F};
    SRC_DATA data{};
    data.data_in = stereo != nullptr ? stereo : kNoInput;
    data.input_frames = static_cast<long>(frames);
    data.end_of_input = endOfInput ? 1 : 0;
    data.src_ratio = ratio_;
    // converted_ holds 4096 frames, but from 8000 Hz one chunk yields about 22579, so converting
    // it takes several passes.
    for (;;) {
        data.data_out = converted_.data();
        data.output_frames = static_cast<long>(converted_.size() / 2);
        const int error = src_process(resampler_.get(), &data);
        if (error != 0) {
            throw AudioError(std::string("resampling failed: ") + src_strerror(error));
        }
        output_.insert(output_.end(), converted_.begin(),
                       converted_.begin() + 2 * data.output_frames_gen);
        data.data_in += 2 * data.input_frames_used;
        data.input_frames -= data.input_frames_used;
        // A flush has no input from the start, so only a pass without output shows that it is
        // done.
        const bool drained = endOfInput ? data.output_frames_gen == 0 : data.input_frames == 0;
        if (drained) {
            return;
        }
    }
}

void AudioStream::DescribeEnd() {
    // The reason goes inside a sentence: a full stop of its own ("lost
    // sync.") would end it early.
    std::string failure = decoder_->failure();
    while (!failure.empty() && (failure.back() == '.' || failure.back() == ' ')) {
        failure.pop_back();
    }
    const StatedLength stated = decoder_->stated();
    const int rate = decoder_->sampleRate();
    const std::int64_t slack = stated.exact ? 0 : kEstimateSlackFrames;
    const std::string stopped = "decoding stopped at " + SecondsText(framesIn_, rate);
    if (stated.frames > 0 && framesIn_ + slack < stated.frames) {
        earlyEnd_ = stopped + " of the " + SecondsText(stated.frames, rate) + " the file states" +
                    (failure.empty() ? std::string() : ": " + failure);
    } else if (!failure.empty()) {
        earlyEnd_ = stopped + ": " + failure;
    }
    damage_ = decoder_->damage().Describe(rate);
}

}  // namespace morvane::host
