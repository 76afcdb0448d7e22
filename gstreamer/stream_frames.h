// The frames of a stream that an element is given a buffer at a time, and
// the module calls that draw them: the host's call clock and frame
// analysis (analysis/frame_timing.h, analysis/frame_analysis.h) over
// audio that is pushed rather than decoded on demand.
//
// Frame n stands at sample round(n * rate / F) of the stream and is due as
// soon as the audio given holds sample floor(n * rate / F), the rule by
// which the host counts a file's frames. Calls are made strictly in order,
// each analysing the audio at its own position; a frame draws the call at
// or before its position on the cleared canvas, after making the calls
// before it that no frame shows on a buffer of width and height 0 (the
// order of host/frame/frame_sequence.h, so that a stream from its start
// gives the frames of `morvane frames` of the same audio).
//
// The stream may jump (a seek, a gap): Restart says where its audio goes
// on. The calls then go on from the call of that position, with the module
// as it was, as the player's do after a seek: the audio the calls in
// between would analyse was never given.
#ifndef MORVANE_GSTREAMER_STREAM_FRAMES_H
#define MORVANE_GSTREAMER_STREAM_FRAMES_H

#include <cstdint>
#include <optional>
#include <span>

#include "abi/module_abi.h"
#include "analysis/frame_analysis.h"
#include "analysis/frame_rate.h"
#include "analysis/frame_timing.h"
#include "gstreamer/audio_history.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"

namespace morvane::gstreamer {

class StreamFrames {
  public:
    // The stream starts at position 0 until Restart says otherwise.
    StreamFrames(FrameRate frames, FrameRate calls, const AnalysisOptions& analysis);

    const FrameTiming& timing() const { return timing_; }
    // Sample positions of the audio given.
    std::int64_t end() const { return audio_.end(); }

    // The audio goes on at `position`; frames go on from the first whose
    // sample is at or after both `position` and `firstFrom`.
    void Restart(std::int64_t position, std::int64_t firstFrom);
    // Appends samples, left and right alternating.
    void Append(std::span<const float> stereo) { audio_.Append(stereo); }

    // A new frame rate: frames go on from the first at or after the time of
    // the next one.
    void SetFrameRate(FrameRate frames);

    // The next frame when the audio given holds it.
    std::optional<std::int64_t> Due() const;

    // Draws the due frame into canvas, which holds the last picture drawn:
    // a frame that shows the same call as the one before leaves it as it
    // is. Throws ModuleFault.
    void Draw(host::ModuleProcess& module, host::FrameCanvas& canvas);
    // Passes over the due frame without drawing it (it would be late):
    // the calls before its own are made on the empty buffer, so that the
    // module turns as if it had been drawn. Throws ModuleFault.
    void Skip(host::ModuleProcess& module);

    // The frame data of the last call made.
    const FrameData& frameData() const { return frameData_; }

  private:
    // Makes the calls before `call` not made yet, on the empty buffer.
    void CatchUp(host::ModuleProcess& module, std::int64_t call);
    // canvas null: on the empty buffer.
    void Call(host::ModuleProcess& module, std::int64_t call, host::FrameCanvas* canvas);
    // The first frame whose sample is at or after position.
    std::int64_t FirstFrameAt(std::int64_t position) const;
    // Frees the samples that no call to come will analyse.
    void Forget();

    FrameTiming timing_;
    FrameAnalyser analyser_;
    AudioHistory audio_;
    AnalysisWindow window_;
    FrameData frameData_{};
    std::int64_t next_ = 0;      // the next frame
    std::int64_t nextCall_ = 0;  // the first call not made
};

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_STREAM_FRAMES_H
