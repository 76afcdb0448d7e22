// The page's module calls, clocked as `morvane play` clocks them: call k
// stands at sample round(k * 44100 / rate) of the audio (rate: 60 calls a
// second unless asked otherwise), whatever the display's refresh rate, by
// the host's own timing (host/frame/frame_timing.h).
//
// Once a display frame the page asks which calls are due at the position
// being heard: none while the picture on screen is still the due call's (a
// display faster than the call rate shows each picture more than once);
// otherwise the calls not made yet up to the due one, in order, all but the
// last on a buffer of width and height 0 (a display slower than the call
// rate turns the ball as far a second). A paused page asks nothing, so no
// call is made. A seek, forwards or backwards, makes the due call at the
// new position the next one: the ball does not turn through the skipped
// time (the page has not even decoded it), and turns on from where it was.
#ifndef MORVANE_WEB_WASM_PAGE_CALLS_H
#define MORVANE_WEB_WASM_PAGE_CALLS_H

#include <cstdint>

#include "analysis/frame_rate.h"
#include "host/frame/frame_timing.h"

namespace morvane::web {

class PageCalls {
  public:
    // `rate` must be positive (both parts), as FrameTiming requires.
    explicit PageCalls(FrameRate rate = host::kDefaultCallRate);

    // Calls to make for the picture due at `elapsed` (samples heard since
    // the start of the song): 0 while the picture shown is the due one's.
    // A position before the calls made (a clock that stepped back) makes
    // the due call the next one, as a seek does.
    std::int64_t Due(std::int64_t elapsed);
    void Seek(std::int64_t position);

    // The next call to make and its sample position; Made() moves on.
    std::int64_t next() const { return next_; }
    std::int64_t Position(std::int64_t call) const { return timing_.CallPosition(call); }
    void Made() { ++next_; }

  private:
    host::FrameTiming timing_;
    std::int64_t next_ = 0;  // the first call not made
};

}  // namespace morvane::web

#endif  // MORVANE_WEB_WASM_PAGE_CALLS_H
