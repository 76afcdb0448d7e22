// Rendering every frame of a run's audio into a video file, optionally
// keeping one frame as a PNG on the way (the demo's still picture).
#ifndef MORVANE_HOST_RUN_VIDEO_JOB_H
#define MORVANE_HOST_RUN_VIDEO_JOB_H

#include <cstdint>
#include <filesystem>
#include <optional>

#include "host/audio/streamed_audio.h"
#include "host/isolation/module_process.h"
#include "host/output/atomic_output.h"
#include "host/output/progress_report.h"
#include "host/output/video_encoder.h"
#include "host/run/parallel_plan.h"
#include "host/run/run_options.h"

namespace morvane::host {

struct StillFrame {
    std::int64_t frame = 0;
    AtomicOutputFile* file = nullptr;  // written, not committed
};

// What part of a run a video holds, and what goes with it.
struct VideoScope {
    FrameSpan frames{};  // every frame by default
    // Muxed: the audio must keep its track (StreamedAudio's keepTrack).
    SoundTrack sound = SoundTrack::Muxed;
    ProgressReport* report = nullptr;   // to a parent morvane, besides the progress line
    std::optional<StillFrame> still{};  // one frame also kept as a PNG
};

// Draws the frames of the audio in the scope in order and feeds them to
// ffmpeg, which writes output.temporary(), with the audio track made of the
// very samples the frames were made from when the scope says so. Frames
// before the scope's first are the module's calls on the empty buffer
// (FrameSequence::StartAt), so each frame equals the frame of a run from
// the start. Returns the frames written once the encoder has finished the
// file; the caller finishes the module and commits the file. Returns 0 when
// the audio ends before the scope's first frame: then no encoder was
// started and the temporary file is empty. Throws HostError, OutputError,
// AudioError, ModuleFault or Interrupted; on any of them the encoder is
// killed and reaped before the exception leaves.
std::int64_t RenderVideo(ModuleProcess& module, StreamedAudio& audio, const RunOptions& run,
                         const VideoSettings& video, const VideoChoice& choice,
                         AtomicOutputFile& output, const VideoScope& scope = {});

// The format and codec for an output; HostError(Usage) when the extension,
// the transparent switch and the pipe format do not go together.
VideoChoice ChooseVideoFor(const std::filesystem::path& output, const VideoSettings& video);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_VIDEO_JOB_H
