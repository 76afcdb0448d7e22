#include "host/frame/frame_sequence.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvane::host {

std::int64_t FrameCount(const AudioClip& clip, int framesPerSecond) {
    const std::int64_t samples = clip.frames();
    const std::int64_t rate = clip.sampleRate;
    const std::int64_t count = (samples * framesPerSecond + rate - 1) / rate;
    return count < 1 ? 1 : count;
}

std::int64_t FrameIndexAt(double seconds, int framesPerSecond) {
    // A time typed in decimal (say 0.3 s at 10 fps) should land on the frame
    // it names, not one before it because 0.3 * 10 is 2.9999999999999996.
    const double frames = seconds * framesPerSecond;
    // NaN, infinities, negative times and counts past 2^62 have no frame;
    // converting them to an integer would be undefined.
    constexpr double kLastFrame = 4611686018427387904.0;  // 2^62
    if (!(frames >= 0 && frames < kLastFrame)) {
        throw std::invalid_argument("no frame at that time");
    }
    return static_cast<std::int64_t>(std::floor(frames + 1e-9 * std::max(1.0, frames)));
}

FrameSequence::FrameSequence(ModuleProcess& module, const AudioClip& clip, int framesPerSecond,
                             FrameCanvas& canvas, const AnalysisOptions& analysis)
    : module_(module),
      clip_(clip),
      framesPerSecond_(framesPerSecond),
      canvas_(canvas),
      analyser_(analysis),
      count_(FrameCount(clip, framesPerSecond)) {}

void FrameSequence::RenderNext() {
    const std::int64_t position = FramePosition(next_, framesPerSecond_, clip_.sampleRate);
    analyser_.Analyse(clip_, position, frameData_);
    canvas_.Clear();
    module_.Render(canvas_.shared(), frameData_, next_);
    canvas_.FinishFrame();
    ++next_;
}

}  // namespace morvane::host
