// The frames of one run: streamed audio + module + canvas, in order.
//
// Frame n shows the picture of the module's call CallOfFrame(n)
// (analysis/frame_timing.h says when frames and calls stand); the calls
// themselves, in order, each analysing the audio at its own position, the
// ones no frame shows on a buffer of width and height 0, are those of
// analysis/module_calls.h.
//
// A sequence can also start later: StartAt(k) makes every call before the
// one frame k shows, on the empty buffer, and nothing else, so that the
// module is in the state of frame k and RenderNext draws frame k as a run
// from frame 0 would. A snapshot is that one frame; a segment of a video
// rendered apart is frames k to m of a sequence started at k.
#ifndef MORVANE_HOST_FRAME_FRAME_SEQUENCE_H
#define MORVANE_HOST_FRAME_FRAME_SEQUENCE_H

#include <cstdint>
#include <optional>

#include "analysis/frame_analysis.h"
#include "analysis/frame_timing.h"
#include "analysis/module_calls.h"
#include "host/audio/streamed_audio.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"

namespace morvane::host {

inline constexpr int kMaxFramesPerSecond = 240;

class FrameSequence {
  public:
    // Keeps references to the module, the audio and the canvas; they must
    // outlive the sequence.
    FrameSequence(ModuleProcess& module, StreamedAudio& audio, const FrameTiming& timing,
                  FrameCanvas& canvas, const AnalysisOptions& analysis);

    const FrameTiming& timing() const { return calls_.clock(); }

    // Whether frame n is part of the audio; decodes as far as it takes to
    // know, and keeps what it decoded until the calls have used it: ask
    // about frames near the next one.
    bool Has(std::int64_t frame);
    // Index of the frame that RenderNext draws.
    std::int64_t next() const { return next_; }
    bool done() { return !Has(next_); }
    // The run's frames when the audio has ended, otherwise as many as the
    // length the file states gives; nullopt when it states none.
    std::optional<std::int64_t> ExpectedCount() const;

    // Makes `frame` the next one, with the module in the state it draws
    // that frame in: every call not yet made before the frame's call is
    // made on a buffer of width and height 0. A fault in one of them names
    // `frame`, the frame it leads up to, as in RenderNext. Frames only go
    // forwards: std::invalid_argument for a frame before next().
    void StartAt(std::int64_t frame);

    // Draws the next frame into the canvas and applies its alpha mode: the
    // calls no frame shows on the empty buffer, then the frame's own call
    // on the cleared canvas. A frame that shows the same call as the frame
    // before it leaves the canvas as that frame left it. Throws ModuleFault.
    void RenderNext();

    // Render calls made so far.
    std::int64_t calls() const { return calls_.next(); }

  private:
    ModuleProcess& module_;
    StreamedAudio& audio_;
    FrameCanvas& canvas_;
    ModuleCalls calls_;
    std::int64_t next_ = 0;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_FRAME_FRAME_SEQUENCE_H
