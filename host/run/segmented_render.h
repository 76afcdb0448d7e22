// One video rendered in segments side by side (parallel_plan.h says why):
// each segment is a morvane child that brings the module to the state of
// its first frame with calls on the empty buffer, draws its frames and
// encodes them alone, with the run's encoder settings, into a file of its
// own in a hidden folder beside the output. Each starts with a key frame
// that nothing before it refers to, so the segments join without
// re-encoding: ffmpeg's concat format copies their pictures one after the
// other into the output, and the audio track, decoded by the parent, is
// encoded once over the whole. The decoded frames are those of a run in
// one piece.
//
// A failing segment stops the others; the parts folder goes with them, and
// the output is never committed, as with a run in one piece.
#ifndef MORVANE_HOST_RUN_SEGMENTED_RENDER_H
#define MORVANE_HOST_RUN_SEGMENTED_RENDER_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/audio/audio_stream.h"
#include "host/output/atomic_output.h"
#include "host/output/video_encoder.h"
#include "host/run/parallel_plan.h"
#include "host/run/render_arguments.h"

namespace morvane::host {

struct SegmentedRender {
    const RenderArguments& arguments;
    const std::filesystem::path& input;
    const VideoSettings& video;
    const VideoChoice& choice;
    const SegmentPlan& plan;
    std::int64_t expectedFrames;
};

// The length of `frames` frames at `fps` in seconds, to the microsecond
// (all ffmpeg's concat format reads), rounded to the nearest: "10.010000",
// as the list of segments gives each.
std::string SegmentDurationText(std::int64_t frames, FrameRate fps);

// Renders the segments, joins them into output.temporary() with the audio
// of `audio` (the input's stream, not read yet) and reports an early end
// of the audio as a run in one piece does; the caller commits. Throws
// HostError (a failed segment: its status and line), OutputError,
// Interrupted.
void RenderInSegments(const SegmentedRender& render, AudioStream& audio, AtomicOutputFile& output);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_SEGMENTED_RENDER_H
