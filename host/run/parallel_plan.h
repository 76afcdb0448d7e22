// How a render uses the machine's cores: a long video is split into
// segments of frames, each rendered and encoded by a process of its own,
// and many songs are rendered several at a time.
//
// Why segments: libx264 on one stream stops scaling at a few cores (at
// 1080p `veryfast` about 1.6 times real time however many there are), and
// the host draws one frame at a time; segments encoded side by side use all
// of them. Each segment costs a start of its own (a process, the module's
// calls for every frame before its first on an empty buffer, an encoder),
// so a short clip is rendered in one piece.
#ifndef MORVANE_HOST_RUN_PARALLEL_PLAN_H
#define MORVANE_HOST_RUN_PARALLEL_PLAN_H

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/frame_rate.h"

namespace morvane::host {

// Segments are at least this long, unless asked for by count.
inline constexpr int kMinSegmentSeconds = 10;

// The cores this process may run on (its CPU affinity, so taskset is
// honoured), at least 1.
int UsableCores();

// Frames first to end - 1 of a run; no end: to the end of the audio.
struct FrameSpan {
    std::int64_t first = 0;
    std::optional<std::int64_t> end{};
    friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

struct SegmentPlan {
    std::vector<FrameSpan> segments{};  // in order, adjoining; the last has no end
    // Threads for each segment's encoder; none: the encoder's own choice
    // (one segment on every core).
    std::optional<int> encoderThreads{};
};

// The segments of a render of `frames` frames (nullopt when the length is
// not known: one segment) at `fps` on `jobs` of the machine's `cores`:
// `requested` segments when it is above 0, else one a job as long as each
// lasts kMinSegmentSeconds or more.
SegmentPlan PlanSegments(std::optional<std::int64_t> frames, FrameRate fps, int jobs, int cores,
                         int requested);

struct SongPlan {
    int atOnce = 1;    // songs rendered at the same time
    int jobsEach = 1;  // the -j of each
};

// Many songs on `jobs` cores: as many at once as there are jobs, each
// with its share of them.
SongPlan PlanSongs(std::size_t songs, int jobs);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_PARALLEL_PLAN_H
