#include "host/cli/video_job.h"

#include <string>

#include "host/cli/host_error.h"
#include "host/cli/run_setup.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/output/png_writer.h"
#include "host/output/progress_line.h"
#include "host/process/interrupt.h"

namespace morvane::host {

VideoCodec CodecFor(const std::filesystem::path& output, const VideoSettings& video) {
    std::string why;
    const std::optional<VideoCodec> codec = ChooseVideoCodec(output, video.transparent, &why);
    if (!codec) {
        throw HostError(ExitStatus::Usage, Subject(output), why);
    }
    if (video.transparent && video.pipeFormat == PipeFormat::Yuv420p) {
        throw HostError(ExitStatus::Usage, "--pipe-format",
                        "yuv420p carries no alpha; transparent video needs bgra");
    }
    return *codec;
}

void RenderVideo(LoadedModule& module, const AudioClip& clip,
                 const std::filesystem::path& audioTrack, const RunOptions& run,
                 const VideoSettings& video, VideoCodec codec, AtomicOutputFile& output,
                 std::optional<StillFrame> still) {
    FrameCanvas canvas(video.width, video.height, BackgroundOf(run),
                       run.transparent ? AlphaMode::Keep : AlphaMode::ForceOpaque);
    FrameSequence frames(module, clip, video.framesPerSecond, canvas, AnalysisOf(run));
    VideoEncoder encoder(video, codec, audioTrack, output.temporary(), output.target());
    ProgressLine progress(output.target().filename().string(), frames.count(),
                          ProgressWanted(run.quiet));
    while (!frames.done()) {
        ThrowIfStopRequested();
        const std::int64_t index = frames.next();
        frames.RenderNext();
        encoder.WriteFrame(canvas);
        if (still && still->frame == index) {
            WritePng(canvas, still->file->temporary(), still->file->target());
        }
        progress.Update(frames.next());
    }
    progress.Finish();
    encoder.Finish();
}

}  // namespace morvane::host
