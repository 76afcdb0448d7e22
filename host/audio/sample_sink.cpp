/*
 * Carries decoded sound into an AudioClip, counting the incoming frames against the duration limit
 * on the way. A caller constructs the sink, may call Reserve, calls Push for each block in order
 * and ends with Finish. When the source already has the clip's rate, no converter exists and
 * blocks are copied straight; otherwise Convert passes them through libsamplerate, whose state
 * carries over from one Push to the next. The clip and the limits are held by reference, so both
 * must outlive the sink.
 */
#include "host/audio/sample_sink.h"

#include <samplerate.h>

#include <cmath>
#include <string>

#include "numeric/truncate.h"

namespace morvane::host {
namespace {

// libsamplerate's converter. Medium quality: its pass band reaches 90% of
// the lower Nyquist frequency, which covers every bin the module reads, and
// it runs several times faster than the best one (docs/audio-analysis.md).
constexpr int kResamplerQuality = SRC_SINC_MEDIUM_QUALITY;

}  // namespace

void StereoSink::ResamplerDeleter::operator()(SRC_STATE_tag* state) const {
    src_delete(state);
}

StereoSink::StereoSink(int sourceRate, const DecodeLimits& limits, AudioClip& clip)
    : clip_(clip),
      maxFrames_(limits.maxSeconds * sourceRate),
      ratio_(static_cast<double>(kAnalysisRate) / sourceRate),
      limits_(limits) {
    clip_.sampleRate = kAnalysisRate;
    clip_.left.clear();
    clip_.right.clear();
    if (sourceRate != kAnalysisRate) {
        int error = 0;
        resampler_.reset(src_new(kResamplerQuality, 2, &error));
        if (!resampler_) {
            throw AudioError(std::string("cannot start the resampler: ") + src_strerror(error));
        }
        // Room for 4096 stereo frames per src_process call. Upsampling can yield more than that
        // from one block, so Convert empties and refills it in a loop.
        output_.resize(2 * kDecodeChunkFrames);
    }
}

void StereoSink::Reserve(double sourceFrames) {
    const auto frames =
        static_cast<std::size_t>(TruncateToInt32(std::ceil(sourceFrames * ratio_))) + 64;
    clip_.left.reserve(frames);
    clip_.right.reserve(frames);
}

void StereoSink::Push(const float* stereo, std::size_t frames) {
    framesIn_ += frames;
    // Counted in source frames, before anything is appended: 10 seconds at 48000 Hz allow 480000
    // frames, and the block that reaches 480001 throws.
    if (static_cast<double>(framesIn_) > maxFrames_) {
        ThrowTooLong(limits_);
    }
    if (!resampler_) {
        Append(stereo, frames);
        return;
    }
    Convert(stereo, frames, false);
}

void StereoSink::Finish() {
    // The converter holds back the last samples until it is told that the input has ended.
    if (resampler_) {
        Convert(nullptr, 0, true);
    }
    if (clip_.left.empty()) {
        throw AudioError("no audio samples in the file");
    }
}

void StereoSink::Append(const float* stereo, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        clip_.left.push_back(stereo[2 * i]);
        clip_.right.push_back(stereo[2 * i + 1]);
    }
}

void StereoSink::Convert(const float* stereo, std::size_t frames, bool endOfInput) {
    // libsamplerate gives no tail for a null input pointer, even with no
    // input frames: the flush needs a valid pointer.
    static constexpr float kNoInput[2] = {0.0F, 0.0F};
    SRC_DATA data{};
    data.data_in = stereo != nullptr ? stereo : kNoInput;
    data.input_frames = static_cast<long>(frames);
    data.end_of_input = endOfInput ? 1 : 0;
    data.src_ratio = ratio_;
    for (;;) {
        data.data_out = output_.data();
        data.output_frames = static_cast<long>(output_.size() / 2);
        const int error = src_process(resampler_.get(), &data);
        if (error != 0) {
            throw AudioError(std::string("resampling failed: ") + src_strerror(error));
        }
        Append(output_.data(), static_cast<std::size_t>(data.output_frames_gen));
        data.data_in += 2 * data.input_frames_used;
        data.input_frames -= data.input_frames_used;
        // During input the loop ends once all frames are consumed. The flush starts with none, so
        // it goes on until a pass yields no output.
        const bool drained = endOfInput ? data.output_frames_gen == 0 : data.input_frames == 0;
        if (drained) {
            return;
        }
    }
}

}  // namespace morvane::host
