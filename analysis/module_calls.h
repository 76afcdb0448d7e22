// The module's calls in order, as every host makes them: which call comes
// next, the audio it is analysed from, and whether it draws.
//
// Call k stands at sample CallPosition(k) of the call clock
// (analysis/frame_timing.h). Calls are made strictly in order from call 0,
// each analysing the audio at its own position: the module turns its ball a
// little further on every call, so a picture looks as it should only after
// every call before it has been made. A host asks for the call whose
// picture it wants on screen, the due call: a render the call of its frame
// n (clock().CallOfFrame(n)), a player or a page the call of the moment
// being heard (Due). The calls before it not made yet come first, on a
// buffer of width and height 0; then the due call draws. A due call made
// already needs nothing more: the picture on screen is its own.
//
// Usage, for a host that owns the module's Render (a process of its own, a
// function table, a call into WebAssembly):
//
//     ModuleCalls calls(timing, analysisOptions);  // timing: FrameTiming::Make
//     // Each frame n of a render, or each pass of a player (then
//     // due = calls.Due(samplesHeard)):
//     const std::int64_t due = calls.clock().CallOfFrame(n);
//     while (const RenderCall* call = calls.Next(audio, due)) {
//         if (call->drawn) {
//             // clear the frame's buffer to its background, then
//             Render(frameBuffer, call->frameData);
//         } else {
//             Render(bufferOfWidthAndHeight0, call->frameData);
//         }
//     }
//
// NextBefore(audio, due) makes the same calls but the due one, none drawn:
// the module as it stands just before the due picture (a late start, a
// frame passed over, a hidden window). SkipTo(call) goes on from a call
// without making the ones before it, for audio the host does not have (a
// seek in a stream). `audio` is the host's CallAudio (a render's
// StreamedAudio, the player's FrameSource); each call's record is valid
// until the next call of Next or NextBefore. The morvane program makes each
// call in the module's process with MakeCall (host/frame/module_call.h).
//
// What the calls on the empty buffer are given: the time stamp and the
// spectra of their own position, and waveforms of silence
// (FrameParts::Unseen), which saves about a tenth of a late snapshot's
// time. The spectra cannot be left out: Morvane.svp turns its ball on
// every call by angles from the spectrum bytes, and that turn is all it
// keeps from one call to the next. The waveforms cannot change what it
// keeps: it reads them only to place the points of the two curves, which
// it draws and forgets, and on a buffer of width and height 0 every pixel
// is clipped, so no point is drawn and nothing of the waveforms outlives
// the call. A module of another make that kept state from its waveforms
// would see silence on those calls (docs/host-contract.md says so).
//
// Nothing here throws, and nothing allocates once the object is made: the
// web page compiles it into its WebAssembly without exceptions.
#ifndef MORVANE_ANALYSIS_MODULE_CALLS_H
#define MORVANE_ANALYSIS_MODULE_CALLS_H

#include <cstdint>
#include <optional>

#include "abi/module_abi.h"
#include "analysis/frame_analysis.h"
#include "analysis/frame_timing.h"

namespace morvane {

// The audio a host's calls are analysed from, at the clock's sample rate.
class CallAudio {
  public:
    virtual ~CallAudio() = default;

    // The samples of the call at `position`: the 512 of each channel that
    // end there, silence where the audio has none, and out.position set to
    // it. Calls ask in order of their positions. Audio without a timeline
    // (live input) gives its newest samples and their own position instead.
    virtual void Window(std::int64_t position, AnalysisWindow& out) = 0;

    // The calls' TimeStamp when it is not the milliseconds of the position
    // analysed: live input counts the time captured.
    virtual std::optional<std::uint32_t> TimeStamp() const { return std::nullopt; }
};

// One call of the module's Render, as the host is to make it.
struct RenderCall {
    std::int64_t index = 0;     // the call's number, from 0
    std::int64_t position = 0;  // the sample position its audio was analysed at
    bool drawn = false;         // on the frame's buffer; otherwise on one of width and height 0
    FrameData frameData{};      // the record Render is given
};

class ModuleCalls {
  public:
    ModuleCalls(const FrameTiming& clock, const AnalysisOptions& analysis);

    const FrameTiming& clock() const { return clock_; }
    // The first call not made: the calls made so far, unless the clock went
    // back (Due) or a host skipped (SkipTo).
    std::int64_t next() const { return next_; }
    // The last call made; index -1 before the first.
    const RenderCall& last() const { return call_; }

    // The call whose picture belongs on screen when `elapsed` samples have
    // been heard: clock().CallAt(elapsed). When the clock went back before
    // the last call made (a seek backwards), the calls go on from that one:
    // the module cannot be turned back, so the ball turns on from where it
    // was.
    std::int64_t Due(std::int64_t elapsed);
    // Whether the due call's picture is still to be drawn.
    bool Behind(std::int64_t due) const { return due >= next_; }

    // The next call on the way to the due call's picture, analysed from
    // `audio`: the calls before `due` not made yet, not drawn, then `due`,
    // drawn; nullptr once `due` is made (or was before).
    const RenderCall* Next(CallAudio& audio, std::int64_t due);
    // The same for the calls before `due` only, none drawn; nullptr when
    // the next call is `due` or later.
    const RenderCall* NextBefore(CallAudio& audio, std::int64_t due);

    // Makes `call` the next one without making those between.
    void SkipTo(std::int64_t call) { next_ = call < 0 ? 0 : call; }

  private:
    const RenderCall* Make(CallAudio& audio, bool drawn);

    FrameTiming clock_;
    FrameAnalyser analyser_;
    AnalysisWindow window_;
    RenderCall call_;
    std::int64_t next_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_MODULE_CALLS_H
