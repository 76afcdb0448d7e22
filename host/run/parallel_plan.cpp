/*
 * Divides cores among segments or songs by integer arithmetic. Both planners raise jobs to at
 * least 1 before dividing, so a count of 0 is harmless.
 */
#include "host/run/parallel_plan.h"

#include <sched.h>

#include <algorithm>

namespace morvane::host {

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    return std::max(1, CPU_COUNT(&set));
}

SegmentPlan PlanSegments(std::optional<std::int64_t> frames, FrameRate fps, int jobs, int cores,
                         int requested) {
    jobs = std::max(1, jobs);
    std::int64_t count = 1;
    if (frames && *frames > 1) {
        if (requested > 0) {
            count = std::min<std::int64_t>(requested, *frames);
        } else {
            // Frames of kMinSegmentSeconds, rounded up.
            const std::int64_t shortest =
                (kMinSegmentSeconds * fps.numerator + fps.denominator - 1) / fps.denominator;
            // At 30 frames a second shortest is 300, so 3000 frames allow 10 segments, cut to 4 on
            // 4 jobs.
            count = std::clamp<std::int64_t>(*frames / shortest, 1, jobs);
        }
    }
    SegmentPlan plan;
    for (std::int64_t i = 0; i < count; ++i) {
        // Neighbours compute the same boundary, so no frame is lost or doubled: 10 frames in 3
        // segments start at 0, 3 and 6.
        FrameSpan span{.first = i == 0 ? 0 : *frames * i / count};
        if (i + 1 < count) {
            span.end = *frames * (i + 1) / count;
        }
        plan.segments.push_back(span);
    }
    if (count > 1 || jobs < cores) {
        plan.encoderThreads = std::max<int>(1, jobs / static_cast<int>(count));
    }
    return plan;
}

SongPlan PlanSongs(std::size_t songs, int jobs) {
    jobs = std::max(1, jobs);
    // Never 0, even without songs, so the division is defined: 3 songs on 8 jobs give 3 at once
    // with 2 jobs each.
    const int atOnce =
        static_cast<int>(std::clamp<std::size_t>(songs, 1, static_cast<std::size_t>(jobs)));
    return {.atOnce = atOnce, .jobsEach = std::max(1, jobs / atOnce)};
}

}  // namespace morvane::host
