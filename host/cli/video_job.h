// Rendering every frame of a run's audio into a video file, optionally
// keeping one frame as a PNG on the way (the demo's still picture).
#ifndef MORVANE_HOST_CLI_VIDEO_JOB_H
#define MORVANE_HOST_CLI_VIDEO_JOB_H

#include <cstdint>
#include <filesystem>
#include <optional>

#include "host/audio/streamed_audio.h"
#include "host/cli/run_options.h"
#include "host/isolation/module_process.h"
#include "host/output/atomic_output.h"
#include "host/output/video_encoder.h"

namespace morvane::host {

struct StillFrame {
    std::int64_t frame = 0;
    AtomicOutputFile* file = nullptr;  // written, not committed
};

// Draws the frames of the audio in order and feeds them to ffmpeg, which
// writes output.temporary() with the audio track made of the very samples
// the frames were made from (the audio must keep its track: StreamedAudio's
// keepTrack). Returns when the encoder has finished the file; the caller
// finishes the module and commits it. Throws HostError, OutputError,
// AudioError, ModuleFault or Interrupted; on any of them the encoder is
// killed and reaped before the exception leaves.
void RenderVideo(ModuleProcess& module, StreamedAudio& audio, const RunOptions& run,
                 const VideoSettings& video, const VideoChoice& choice, AtomicOutputFile& output,
                 std::optional<StillFrame> still = std::nullopt);

// The format and codec for an output; HostError(Usage) when the extension,
// the transparent switch and the pipe format do not go together.
VideoChoice ChooseVideoFor(const std::filesystem::path& output, const VideoSettings& video);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_VIDEO_JOB_H
