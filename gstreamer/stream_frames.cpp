/*
 * Pairs two grids over one audio history: timing_ places the frames, calls_ the module calls, and
 * next_ is the frame both work towards. Audio is appended until Due names a frame, which the
 * caller then takes with Draw or Skip; neither checks Due itself. Both end in Advance, which frees
 * old samples.
 */
#include "gstreamer/stream_frames.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "analysis/audio_clip.h"
#include "host/frame/module_call.h"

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
    : timing_(TimingOf(frames, calls)), calls_(timing_, analysis) {}

void StreamFrames::Restart(std::int64_t position, std::int64_t firstFrom) {
    audio_.Restart(position);
    next_ = FirstFrameAt(std::max(position, firstFrom));
    calls_.SkipTo(timing_.CallOfFrame(next_));
}

void StreamFrames::SetFrameRate(FrameRate frames) {
    // Taken from the old grid before timing_ changes: with frame 30 next at 30 a second, the
    // position is one second in, and at 60 a second next_ becomes 60.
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

bool StreamFrames::Draw(host::ModuleProcess& module, host::FrameCanvas& canvas) {
    const std::int64_t due = timing_.CallOfFrame(next_);
    bool drawn = false;
    // At 60 frames and 30 calls a second, frames 0 and 1 share call 0: the second finds no call
    // left and returns false.
    while (const RenderCall* call = calls_.Next(audio_, due)) {
        host::MakeCall(module, *call, call->drawn ? &canvas : nullptr, next_);
        drawn = drawn || call->drawn;
    }
    Advance();
    return drawn;
}

void StreamFrames::Skip(host::ModuleProcess& module) {
    const std::int64_t due = timing_.CallOfFrame(next_);
    // The frame's own call stays unmade, so a later frame sharing it can still draw it.
    while (const RenderCall* call = calls_.NextBefore(audio_, due)) {
        host::MakeCall(module, *call, nullptr, next_);
    }
    Advance();
}

std::int64_t StreamFrames::FirstFrameAt(std::int64_t position) const {
    // FrameCount(s) counts the frames whose sample comes before s: the
    // next one is the first at or after it (none come before 0).
    return position <= 0 ? 0 : timing_.FrameCount(position);
}

void StreamFrames::Advance() {
    ++next_;
    // Measured from the next call, not next_: after Skip that call may lie behind the frame and
    // still needs its samples.
    audio_.DropBefore(timing_.CallPosition(calls_.next()) - MORVANE_WAVEFORM_SAMPLES);
}

}  // namespace morvane::gstreamer
