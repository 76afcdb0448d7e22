/*
 * Settles how a video is encoded, then draws its frames and hands them to the encoder.
 * ChooseVideoFor fixes codec, chroma and pipe format, and refuses a bad combination with a usage
 * error naming the output or the option at fault. RenderVideo takes that choice and draws frame
 * after frame into one canvas, writing each out before the next overwrites it. The frames'
 * analysis and the encoder's sound both draw on the same StreamedAudio.
 */
#include "host/run/video_job.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/output/image_formats.h"
#include "host/output/progress_line.h"
#include "host/process/host_error.h"
#include "host/process/interrupt.h"
#include "host/run/run_setup.h"

namespace morvane::host {

VideoChoice ChooseVideoFor(const std::filesystem::path& output, const VideoSettings& video) {
    std::string refusal;
    std::optional<VideoChoice> choice = ChooseVideo(output, video.transparent, &refusal);
    if (!choice) {
        throw HostError(ExitStatus::Usage, Subject(output), refusal);
    }
    // A chroma asked for explicitly must suit the codec or the run is refused. One that comes from
    // the quality is a mere preference: where the codec takes no preset or cannot take that
    // chroma, the choice stays as ChooseVideo made it.
    if (video.chroma) {
        if (const std::string why = CheckChroma(*choice->codec, *video.chroma); !why.empty()) {
            throw HostError(ExitStatus::Usage, "--chroma", why);
        }
        choice->chroma = *video.chroma;
    } else if (const QualityPoint& quality =
                   video.quality != nullptr ? *video.quality : DefaultQuality();
               quality.chroma && choice->codec->takesPreset &&
               CheckChroma(*choice->codec, *quality.chroma).empty()) {
        choice->chroma = *quality.chroma;
    }
    // A stream beyond the codec's highest level is no valid stream: the
    // size is named when it is too big alone, else the rate.
    if (const CodecLevel* level = choice->codec->level; level != nullptr) {
        if (const std::string why =
                CheckLevel(*level, choice->codec->name, video.size, video.framesPerSecond);
            !why.empty()) {
            // The check is repeated at 1 frame per second. If the refusal goes away, the size fits
            // by itself and the rate is to blame; if it stays, the size is.
            const bool sizeAlone = CheckLevel(*level, choice->codec->name, video.size, 1).empty();
            throw HostError(ExitStatus::Usage, sizeAlone ? "--fps" : "--size", why);
        }
    }
    // Comes last because the pipe format is derived from the choice, whose chroma is settled just
    // above.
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
        // The returned span points into bytes_, so it holds until the next call overwrites it.
        bytes_.assign(samples.begin(), samples.end());
        return bytes_;
    }

  private:
    StreamedAudio& audio_;
    std::vector<std::byte> bytes_;
};

}  // namespace

std::int64_t RenderVideo(ModuleProcess& module, StreamedAudio& audio, const RunOptions& run,
                         const VideoSettings& video, const VideoChoice& choice,
                         AtomicOutputFile& output, const VideoScope& scope) {
    // Y'CbCr planes without alpha, which the host makes, and the still's
    // RGB PNG drop alpha; the words of a bgra pipe and the yuva planes
    // carry it.
    FrameCanvas canvas = CanvasOf(run, PipeFormatOf(video, choice).alpha);
    FrameSequence frames = FramesOf(module, audio, canvas, run);
    const FrameSpan span = scope.frames;
    frames.StartAt(span.first);
    // A span starting at or past the end of the frames returns before an encoder is created, so
    // nothing is encoded for it.
    if (frames.done()) {
        return 0;
    }
    // The span's end is exclusive: 100:250 draws frames 100 to 249. Without an end, the sequence
    // alone decides.
    const auto finished = [&] { return frames.done() || (span.end && frames.next() >= *span.end); };
    TrackFeed track(audio);
    AudioTrackSource sound;
    if (scope.sound == SoundTrack::Muxed) {
        // Passed by reference, so track must outlive the encoder, which is declared after it and
        // so destroyed first.
        sound = std::ref(track);
    }
    VideoSettings settings = video;
    settings.soundRate = audio.trackRate();
    VideoEncoder encoder(settings, choice, std::move(sound), output);
    const std::optional<std::int64_t> expected = frames.ExpectedCount();
    std::int64_t total = 0;
    // For progress only, not a limit on the loop: 100:250 gives 150, an open span from 100 with
    // 240 frames expected gives 140, and an unknown count stays 0.
    if (span.end) {
        total = *span.end - span.first;
    } else if (expected) {
        total = std::max<std::int64_t>(*expected - span.first, 0);
    }
    ProgressLine progress(output.target().filename().string(), total, ProgressWanted(run.quiet));
    std::int64_t done = 0;
    while (!finished()) {
        ThrowIfStopRequested();
        // Read before RenderNext moves the sequence on; the still is matched by its number in the
        // whole run, not by its place in the span.
        const std::int64_t index = frames.next();
        frames.RenderNext();
        encoder.WriteFrame(canvas);
        if (scope.still && scope.still->frame == index) {
            kPngFormat.write(canvas, scope.still->file->temporary(), scope.still->file->target());
        }
        ++done;
        progress.Update(done);
        if (scope.report != nullptr) {
            // The larger value keeps the total from falling below the count: with an unknown
            // total, the fifth frame reports 5 of 5.
            scope.report->Update({done, std::max(total, done)});
        }
    }
    progress.Finish();
    encoder.Finish();
    if (scope.report != nullptr) {
        // Sent once the encoder has finished without throwing, with the true count as total: 148
        // frames drawn of 150 expected end as 148 of 148.
        scope.report->Finish({done, done});
    }
    return done;
}

}  // namespace morvane::host
