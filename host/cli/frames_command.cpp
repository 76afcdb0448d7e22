/*
 * Renders an audio file frame by frame into numbered images in a temporary folder, which is
 * committed once the loop has ended and the module has finished. The frame sequence and the image
 * writer share one canvas, so each frame has to be written before the next is rendered.
 */
#include <cstdio>
#include <string>

#include "host/cli/command_options.h"
#include "host/cli/commands.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/output/atomic_output.h"
#include "host/output/image_formats.h"
#include "host/output/progress_line.h"
#include "host/process/interrupt.h"
#include "host/run/run_options.h"
#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

// The format every frame is written in.
constexpr const ImageFormat& kFrameFormat = kPngFormat;

// "frame-000042.png": six digits at least, more for very long runs, so the
// names sort in frame order and match ffmpeg's "frame-%06d.png".
std::string FrameFileName(std::int64_t index) {
    // A 64-bit number takes at most 20 characters with its sign, so 32 leave room for the
    // terminating null.
    char number[32];
    std::snprintf(number, sizeof(number), "%06lld", static_cast<long long>(index));
    return "frame-" + std::string(number) + std::string(kFrameFormat.extension);
}

void RunFrames(const AudioRun& arguments) {
    FrameCanvas canvas = CanvasOf(arguments.run);
    ModuleProcess module = OpenModule(arguments.run);
    AtomicOutputFolder output(
        arguments.output,
        OutputPolicyOf(arguments.run, arguments.outputOptions, {{"audio file", arguments.audio}}));
    StreamedAudio audio(OpenAudio(arguments.audio), false);

    FrameSequence frames = FramesOf(module, audio, canvas, arguments.run);
    // An unknown frame count is passed on as 0.
    ProgressLine progress(output.target().filename().string(), frames.ExpectedCount().value_or(0),
                          ProgressWanted(arguments.run.quiet));
    WithAudioFrom(arguments.audio, [&] {
        while (!frames.done()) {
            // Checked once a frame, so a stop request takes effect between frames, and the
            // exception skips the commit below.
            ThrowIfStopRequested();
            // Read before RenderNext, which moves next() on to the following frame; read
            // afterwards, it would put the wrong number in the file name.
            const std::int64_t index = frames.next();
            frames.RenderNext();
            const std::string name = FrameFileName(index);
            // The image goes into the temporary folder; the second path is the same name under the
            // target folder.
            kFrameFormat.write(canvas, output.temporary() / name, output.target() / name);
            progress.Update(frames.next());
        }
    });
    progress.Finish();
    ReportEarlyEnd(arguments.audio, audio.stream());
    FinishModule(module);
    output.Commit();
}

}  // namespace

void AddFramesCommand(CLI::App& app) {
    const auto [command, arguments] = AddCommand(
        app, "frames",
        "Write every frame of an audio file as numbered images (" + FrameFileName(0) + ", ...)",
        RunFrames);
    AddAudioRun(*command, *arguments,
                "Folder to create (it may exist if it is empty); one " +
                    DescribeImageFormat(kFrameFormat) + " file per frame");
}

}  // namespace morvane::host
