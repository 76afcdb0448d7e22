#include "host/frame/frame_sequence.h"

#include <algorithm>

#include <stdexcept>

namespace morvane::host {

FrameSequence::FrameSequence(ModuleProcess& module, StreamedAudio& audio, const FrameTiming& timing,
                             FrameCanvas& canvas, const AnalysisOptions& analysis)
    : module_(module), audio_(audio), timing_(timing), canvas_(canvas), analyser_(analysis) {}

bool FrameSequence::Has(std::int64_t frame) {
    return audio_.Reach(timing_.SamplesForFrame(frame));
}

std::optional<std::int64_t> FrameSequence::ExpectedCount() const {
    if (audio_.ended()) {
        return timing_.FrameCount(audio_.decoded());
    }
    const StatedLength expected = audio_.stream().expected();
    if (expected.frames <= 0) {
        return std::nullopt;
    }
    return timing_.FrameCount(expected.frames);
}

void FrameSequence::StartAt(std::int64_t frame) {
    if (frame < next_) {
        throw std::invalid_argument("a frame sequence only goes forwards");
    }
    // The counter moves with the calls: each is named, in a fault's report,
    // by the frame that shows it, or by the next frame when none does, as
    // a run from the start names it. A segment that fails on its way to its
    // first frame thus names the frame of the song where the call was.
    // The call `frame` shows is left to RenderNext, which draws it.
    const std::int64_t shown = timing_.CallOfFrame(frame);
    for (; next_ < frame; ++next_) {
        const std::int64_t last = std::min(timing_.CallOfFrame(next_), shown - 1);
        while (nextCall_ <= last) {
            Call(nextCall_, false);
        }
    }
    while (nextCall_ < shown) {
        Call(nextCall_, false);
    }
}

void FrameSequence::RenderNext() {
    const std::int64_t call = timing_.CallOfFrame(next_);
    while (nextCall_ < call) {
        Call(nextCall_, false);
    }
    if (nextCall_ == call) {
        Call(call, true);
    }
    ++next_;
}

void FrameSequence::Call(std::int64_t call, bool draw) {
    audio_.Window(timing_.CallPosition(call), window_);
    analyser_.Analyse(window_, audio_.sampleRate(), frameData_,
                      draw ? FrameParts::Whole : FrameParts::Unseen);
    if (draw) {
        canvas_.Clear();
        module_.Render(canvas_.shared(), frameData_, next_);
        canvas_.FinishFrame();
    } else {
        module_.RenderEmpty(frameData_, next_);
    }
    nextCall_ = call + 1;
}

}  // namespace morvane::host
