// The frames of one run: audio clip + module + canvas, in order.
//
// Frame n of a run at F frames per second shows the audio at sample position
// round(n * rate / F) (FramePosition in host/audio/frame_analysis.h). A run
// has ceil(samples * F / rate) frames, so the video lasts as long as the
// audio, and always at least one frame. Frames are drawn strictly in order
// from frame 0: the module turns its ball a little further on every frame,
// so frame n looks as the video shows it only after frames 0 to n-1 have
// been drawn.
#ifndef MORVANE_HOST_FRAME_FRAME_SEQUENCE_H
#define MORVANE_HOST_FRAME_FRAME_SEQUENCE_H

#include <cstdint>

#include "abi/module_abi.h"
#include "host/audio/audio_clip.h"
#include "host/audio/frame_analysis.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"

namespace morvane::host {

inline constexpr int kMaxFramesPerSecond = 240;

// Frames needed to cover the clip at fps frames per second (fps >= 1).
std::int64_t FrameCount(const AudioClip& clip, int framesPerSecond);

// Index of the frame that is on screen at the given time: floor(seconds * fps).
// Throws std::invalid_argument for a time that is NaN, negative or so large
// that no frame index holds it.
std::int64_t FrameIndexAt(double seconds, int framesPerSecond);

class FrameSequence {
  public:
    // Keeps references to all three; they must outlive the sequence.
    FrameSequence(ModuleProcess& module, const AudioClip& clip, int framesPerSecond,
                  FrameCanvas& canvas, const AnalysisOptions& analysis);

    std::int64_t count() const { return count_; }
    // Index of the frame that RenderNext draws.
    std::int64_t next() const { return next_; }
    bool done() const { return next_ >= count_; }

    // Analyses the audio of the next frame, clears the canvas, has the module
    // draw it and applies the canvas's alpha mode. The frame is then in the
    // canvas until the next call. Throws ModuleFault.
    void RenderNext();

    // The frame data of the frame drawn last.
    const FrameData& frameData() const { return frameData_; }

  private:
    ModuleProcess& module_;
    const AudioClip& clip_;
    int framesPerSecond_;
    FrameCanvas& canvas_;
    FrameAnalyser analyser_;
    FrameData frameData_{};
    std::int64_t count_;
    std::int64_t next_ = 0;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_FRAME_FRAME_SEQUENCE_H
