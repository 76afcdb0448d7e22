/*
 * Makes the module's calls in order, one per request: Due turns elapsed samples into a call
 * number, and Next or NextBefore refills one shared record, so a returned pointer shows the latest
 * call only.
 */
#include "analysis/module_calls.h"

namespace morvane {

ModuleCalls::ModuleCalls(const FrameTiming& clock, const AnalysisOptions& analysis)
    : clock_(clock), analyser_(analysis) {
    call_.index = -1;
}

std::int64_t ModuleCalls::Due(std::int64_t elapsed) {
    const std::int64_t due = clock_.CallAt(elapsed);
    // After call 9 next_ is 10: a due of 9 changes nothing, while 5 means time went back and call
    // 5 is made again.
    if (due + 1 < next_) {
        next_ = due;
    }
    return due;
}

const RenderCall* ModuleCalls::Next(CallAudio& audio, std::int64_t due) {
    if (next_ > due) {
        return nullptr;
    }
    return Make(audio, next_ == due);
}

const RenderCall* ModuleCalls::NextBefore(CallAudio& audio, std::int64_t due) {
    if (next_ >= due) {
        return nullptr;
    }
    return Make(audio, false);
}

const RenderCall* ModuleCalls::Make(CallAudio& audio, bool drawn) {
    audio.Window(clock_.CallPosition(next_), window_);
    analyser_.Analyse(window_, clock_.sampleRate(), call_.frameData,
                      drawn ? FrameParts::Whole : FrameParts::Unseen);
    // Must follow Analyse, which writes every byte, TimeStamp included.
    if (const std::optional<std::uint32_t> stamp = audio.TimeStamp()) {
        call_.frameData.TimeStamp = *stamp;
    }
    call_.index = next_;
    call_.position = window_.position;
    call_.drawn = drawn;
    ++next_;
    return &call_;
}

}  // namespace morvane
