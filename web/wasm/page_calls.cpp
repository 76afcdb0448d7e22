/*
 * Turns sample positions into counts of calls owed, measured from the cursor next_.
 */
#include "web/wasm/page_calls.h"

#include <algorithm>

#include "analysis/audio_clip.h"

namespace morvane::web {

PageCalls::PageCalls(FrameRate rate) : timing_(rate, rate, kAnalysisRate) {}

std::int64_t PageCalls::Due(std::int64_t elapsed) {
    const std::int64_t due = timing_.CallAt(std::max<std::int64_t>(elapsed, 0));
    // With next_ at 10, due 9 is the picture shown and returns 0; due 8 rewinds next_ to 8 and
    // returns 1.
    if (due + 1 < next_) {
        next_ = due;
    }
    return due >= next_ ? due - next_ + 1 : 0;
}

void PageCalls::Seek(std::int64_t position) {
    next_ = timing_.CallAt(std::max<std::int64_t>(position, 0));
}

}  // namespace morvane::web
