#include "host/cli/video_job.h"

#include <string>

#include "host/cli/host_error.h"
#include "host/cli/run_setup.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/output/image_formats.h"
#include "host/output/progress_line.h"
#include "host/process/interrupt.h"

namespace morvane::host {

VideoChoice ChooseVideoFor(const std::filesystem::path& output, const VideoSettings& video) {
    std::string refusal;
    const std::optional<VideoChoice> choice = ChooseVideo(output, video.transparent, &refusal);
    if (!choice) {
        throw HostError(ExitStatus::Usage, Subject(output), refusal);
    }
    if (const std::string why =
            CheckPipeFormat(PipeFormatOf(video, *choice->codec), *choice->codec);
        !why.empty()) {
        throw HostError(ExitStatus::Usage, "--pipe-format", why);
    }
    return *choice;
}

void RenderVideo(ModuleProcess& module, const AudioClip& clip,
                 const std::filesystem::path& audioTrack, const RunOptions& run,
                 const VideoSettings& video, const VideoChoice& choice, AtomicOutputFile& output,
                 std::optional<StillFrame> still) {
    FrameCanvas canvas = CanvasOf(run);
    FrameSequence frames = FramesOf(module, clip, canvas, run);
    VideoEncoder encoder(video, choice, audioTrack, output.temporary(), output.target());
    ProgressLine progress(output.target().filename().string(), frames.count(),
                          ProgressWanted(run.quiet));
    while (!frames.done()) {
        ThrowIfStopRequested();
        const std::int64_t index = frames.next();
        frames.RenderNext();
        encoder.WriteFrame(canvas);
        if (still && still->frame == index) {
            kPngFormat.write(canvas, still->file->temporary(), still->file->target());
        }
        progress.Update(frames.next());
    }
    progress.Finish();
    encoder.Finish();
}

}  // namespace morvane::host
