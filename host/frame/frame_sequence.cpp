/*
 * Walks through a run's frames in order, asking ModuleCalls for the calls due up to each frame and
 * passing them to MakeCall. The position only grows, since the module's state depends on the calls
 * already made.
 */
#include "host/frame/frame_sequence.h"

#include <stdexcept>

#include "host/frame/module_call.h"

namespace morvane::host {

FrameSequence::FrameSequence(ModuleProcess& module, StreamedAudio& audio, const FrameTiming& timing,
                             FrameCanvas& canvas, const AnalysisOptions& analysis)
    : module_(module), audio_(audio), canvas_(canvas), calls_(timing, analysis) {}

bool FrameSequence::Has(std::int64_t frame) {
    return audio_.Reach(timing().SamplesForFrame(frame));
}

std::optional<std::int64_t> FrameSequence::ExpectedCount() const {
    // Once the audio has ended, the decoded length replaces whatever length the file stated.
    if (audio_.ended()) {
        return timing().FrameCount(audio_.decoded());
    }
    const StatedLength expected = audio_.stream().expected();
    if (expected.frames <= 0) {
        return std::nullopt;
    }
    return timing().FrameCount(expected.frames);
}

void FrameSequence::StartAt(std::int64_t frame) {
    if (frame < next_) {
        throw std::invalid_argument("a frame sequence only goes forwards");
    }
    const std::int64_t due = timing().CallOfFrame(frame);
    // No canvas is passed, so this relies on NextBefore yielding no drawn call: MakeCall throws
    // std::invalid_argument for one.
    while (const RenderCall* call = calls_.NextBefore(audio_, due)) {
        MakeCall(module_, *call, nullptr, frame);
    }
    next_ = frame;
}

void FrameSequence::RenderNext() {
    const std::int64_t due = timing().CallOfFrame(next_);
    while (const RenderCall* call = calls_.Next(audio_, due)) {
        MakeCall(module_, *call, &canvas_, next_);
    }
    ++next_;
}

}  // namespace morvane::host
