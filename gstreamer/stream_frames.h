// The frames of a stream that an element is given a buffer at a time, and
// the module calls that draw them, made as every host makes them
// (analysis/module_calls.h) from the audio pushed so far.
//
// Frame n stands at sample round(n * rate / F) of the stream and is due as
// soon as the audio given holds sample floor(n * rate / F), the rule by
// which the host counts a file's frames; it shows the picture of the call
// at or before its position. So a stream from its start gives the frames
// of `morvane frames` of the same audio.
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

#include "analysis/frame_analysis.h"
#include "analysis/frame_rate.h"
#include "analysis/frame_timing.h"
#include "analysis/module_calls.h"
#include "gstreamer/audio_history.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"

namespace morvane::gstreamer {

class StreamFrames {
  public:
    // The stream starts at position 0 until Restart says otherwise.
    StreamFrames(FrameRate frames, FrameRate calls, const AnalysisOptions& analysis);

    // The frames' grid, at the frame rate of now.
    const FrameTiming& timing() const { return timing_; }
    // Sample positions of the audio given.
    std::int64_t end() const { return audio_.end(); }

    // The audio goes on at `position`; frames go on from the first whose
    // sample is at or after both `position` and `firstFrom`.
    void Restart(std::int64_t position, std::int64_t firstFrom);
    // Appends samples, left and right alternating.
    void Append(std::span<const float> stereo) { audio_.Append(stereo); }

    // A new frame rate: frames go on from the first at or after the time of
    // the next one. The calls stay where they are.
    void SetFrameRate(FrameRate frames);

    // The next frame when the audio given holds it.
    std::optional<std::int64_t> Due() const;
    // Whether the next frame shows the picture of the last call made (more
    // frames than calls a second): Draw will leave its canvas alone.
    bool NextRepeats() const { return timing_.CallOfFrame(next_) < calls_.next(); }

    // Makes the due frame's calls: those before its own on the empty
    // buffer, then its own into canvas. False when its call was made
    // already: the frame shows the picture of the frame before, and canvas
    // is left alone. Throws ModuleFault.
    bool Draw(host::ModuleProcess& module, host::FrameCanvas& canvas);
    // Passes over the due frame without drawing it (it would be late):
    // the calls before its own are made on the empty buffer, so that the
    // module turns as if it had been drawn. Throws ModuleFault.
    void Skip(host::ModuleProcess& module);

  private:
    // The first frame whose sample is at or after position.
    std::int64_t FirstFrameAt(std::int64_t position) const;
    // On to the next frame; frees the samples no call to come will analyse.
    void Advance();

    FrameTiming timing_;
    AudioHistory audio_;
    // Its clock gives the calls' positions, which no frame rate changes;
    // the frames stand on timing_.
    ModuleCalls calls_;
    std::int64_t next_ = 0;  // the next frame
};

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_STREAM_FRAMES_H
