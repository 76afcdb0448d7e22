/*
 * Settles the format, codec, chroma and pipe format of a video output, then runs the loop that
 * draws each frame and hands it to the encoder. ChooseVideoFor turns each failed check into a
 * usage error that names the output or the switch. RenderVideo draws on one StreamedAudio twice:
 * FrameSequence analyses it for the pictures, and TrackFeed takes the sound track from it. One
 * canvas serves the whole run, so a frame is written out before the next is drawn.
 */
#include "host/cli/video_job.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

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
    std::optional<VideoChoice> choice = ChooseVideo(output, video.transparent, &refusal);
    if (!choice) {
        throw HostError(ExitStatus::Usage, Subject(output), refusal);
    }
    if (video.chroma) {
        if (const std::string why = CheckChroma(*choice->codec, *video.chroma); !why.empty()) {
            throw HostError(ExitStatus::Usage, "--chroma", why);
        }
        choice->chroma = *video.chroma;
    }
    // Comes after the chroma switch, so that the choice judged here already carries the chroma the
    // run asked for.
    if (const std::string why = CheckPipeFormat(PipeFormatOf(video, *choice), *choice);
        !why.empty()) {
        throw HostError(ExitStatus::Usage, "--pipe-format", why);
    }
    return *choice;
}

namespace {

// The audio track as the encoder takes it: each block copied out of the
// stream's buffer, which the frames' analysis moves on meanwhile.
class TrackFeed {
  public:
    explicit TrackFeed(StreamedAudio& audio) : audio_(audio) {}

    std::span<const std::byte> operator()() {
        const std::span<const std::byte> samples =
            std::as_bytes(audio_.TakeTrack(kDecodeChunkFrames));
        // The returned span views bytes_, so it holds only until the next call.
        bytes_.assign(samples.begin(), samples.end());
        return bytes_;
    }

  private:
    StreamedAudio& audio_;
    std::vector<std::byte> bytes_;
};

}  // namespace

void RenderVideo(ModuleProcess& module, StreamedAudio& audio, const RunOptions& run,
                 const VideoSettings& video, const VideoChoice& choice, AtomicOutputFile& output,
                 std::optional<StillFrame> still) {
    FrameCanvas canvas = CanvasOf(run);
    FrameSequence frames = FramesOf(module, audio, canvas, run);
    TrackFeed track(audio);
    // std::ref keeps the encoder on this one track, which is declared first and so outlives it.
    VideoEncoder encoder(video, choice, std::ref(track), output.temporary(), output.target());
    ProgressLine progress(output.target().filename().string(), frames.ExpectedCount().value_or(0),
                          ProgressWanted(run.quiet));
    while (!frames.done()) {
        ThrowIfStopRequested();
        // Taken before RenderNext moves next() on: for frame 5, next() is already 6 when the still
        // is compared.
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
