#include "gstreamer/stream_frames.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "analysis/audio_clip.h"

namespace morvane::gstreamer {
namespace {

FrameTiming TimingOf(FrameRate frames, FrameRate calls) {
    const std::optional<FrameTiming> timing = FrameTiming::Make(frames, calls, kAnalysisRate);
    if (!timing) {
        throw std::invalid_argument("rates must be positive");
    }
    return *timing;
}

}  // namespace

StreamFrames::StreamFrames(FrameRate frames, FrameRate calls, const AnalysisOptions& analysis)
    : timing_(TimingOf(frames, calls)), analyser_(analysis) {}

void StreamFrames::Restart(std::int64_t position, std::int64_t firstFrom) {
    audio_.Restart(position);
    next_ = FirstFrameAt(std::max(position, firstFrom));
    nextCall_ = timing_.CallOfFrame(next_);
}

void StreamFrames::SetFrameRate(FrameRate frames) {
    const std::int64_t position = timing_.SamplesForFrame(next_) - 1;
    timing_ = TimingOf(frames, timing_.calls());
    next_ = FirstFrameAt(position);
}

std::optional<std::int64_t> StreamFrames::Due() const {
    if (timing_.SamplesForFrame(next_) > audio_.end()) {
        return std::nullopt;
    }
    return next_;
}

void StreamFrames::Draw(host::ModuleProcess& module, host::FrameCanvas& canvas) {
    const std::int64_t call = timing_.CallOfFrame(next_);
    CatchUp(module, call);
    if (nextCall_ == call) {
        Call(module, call, &canvas);
    }
    ++next_;
    Forget();
}

void StreamFrames::Skip(host::ModuleProcess& module) {
    CatchUp(module, timing_.CallOfFrame(next_));
    ++next_;
    Forget();
}

void StreamFrames::CatchUp(host::ModuleProcess& module, std::int64_t call) {
    while (nextCall_ < call) {
        Call(module, nextCall_, nullptr);
    }
}

void StreamFrames::Call(host::ModuleProcess& module, std::int64_t call, host::FrameCanvas* canvas) {
    audio_.Window(timing_.CallPosition(call), window_);
    analyser_.Analyse(window_, timing_.sampleRate(), frameData_,
                      canvas != nullptr ? FrameParts::Whole : FrameParts::Unseen);
    if (canvas != nullptr) {
        canvas->Clear();
        module.Render(canvas->shared(), frameData_, next_);
        canvas->FinishFrame();
    } else {
        module.RenderEmpty(frameData_, next_);
    }
    nextCall_ = call + 1;
}

std::int64_t StreamFrames::FirstFrameAt(std::int64_t position) const {
    // FrameCount(s) counts the frames whose sample comes before s: the
    // next one is the first at or after it (none come before 0).
    return position <= 0 ? 0 : timing_.FrameCount(position);
}

void StreamFrames::Forget() {
    audio_.DropBefore(timing_.CallPosition(nextCall_) - MORVANE_WAVEFORM_SAMPLES);
}

}  // namespace morvane::gstreamer
