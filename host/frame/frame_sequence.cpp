#include "host/frame/frame_sequence.h"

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
    // The calls made here lead up to `frame`, and a fault in one names it,
    // as the calls that lead up to a frame in RenderNext name theirs: a
    // sequence that starts late (a segment) reports a frame of its own.
    next_ = frame;
    for (const std::int64_t call = timing_.CallOfFrame(frame); nextCall_ < call;) {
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
