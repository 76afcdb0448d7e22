#include <cmath>
#include <cstdio>

#include "host/audio/decode.h"
#include "host/cli/command_options.h"
#include "host/cli/commands.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/output/atomic_output.h"
#include "host/output/image_formats.h"
#include "host/output/progress_line.h"
#include "host/process/host_error.h"
#include "host/process/interrupt.h"
#include "host/run/run_options.h"
#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

struct SnapshotArguments : AudioRun {
    double at = 0.0;
};

void RunSnapshot(const SnapshotArguments& arguments) {
    const OutputPolicy policy =
        OutputPolicyOf(arguments.run, arguments.outputOptions, {{"audio file", arguments.audio}});
    // What the output path names is reported before its file type, as in
    // render: a device or an input has no business being written at all.
    ResolveOutputTarget(arguments.output, OutputKind::File, policy);
    std::string refusal;
    const ImageFormat* format = ChooseImage(arguments.output, &refusal);
    if (format == nullptr) {
        throw HostError(ExitStatus::Usage, Subject(arguments.output), refusal);
    }
    FrameCanvas canvas = CanvasOf(arguments.run);
    ModuleProcess module = OpenModule(arguments.run);
    AtomicOutputFile output(arguments.output, policy);
    StreamedAudio audio(OpenAudio(arguments.audio), false);

    FrameSequence frames = FramesOf(module, audio, canvas, arguments.run);
    // --at is checked to lie within the longest audio decoded, where every
    // time has a frame.
    const std::int64_t wanted = frames.timing().FrameIndexAt(arguments.at).value();
    // Every call before the wanted frame's is made too, on a buffer of size
    // 0: the module turns its ball on each call, and the picture must match
    // the video's. Nothing else is done for them.
    ProgressLine progress(output.target().filename().string(), wanted + 1,
                          ProgressWanted(arguments.run.quiet));
    WithAudioFrom(arguments.audio, [&] {
        // One frame at a time, so that the audio is decoded only as far as
        // the calls have come, and the samples behind them let go.
        while (frames.next() < wanted && frames.Has(frames.next() + 1)) {
            ThrowIfStopRequested();
            frames.StartAt(frames.next() + 1);
            progress.Update(frames.next());
        }
        if (!frames.Has(wanted)) {
            char at[32];
            std::snprintf(at, sizeof(at), "%.3f", arguments.at);
            // A file cut short is at fault, not the time asked for.
            if (const std::string& early = audio.stream().earlyEnd(); !early.empty()) {
                throw HostError(ExitStatus::Input, Subject(arguments.audio),
                                early + "; --at " + at + " s is past what decodes");
            }
            ReportEarlyEnd(arguments.audio, audio.stream());
            char length[32];
            std::snprintf(length, sizeof(length), "%.3f",
                          static_cast<double>(audio.decoded()) / audio.sampleRate());
            throw HostError(ExitStatus::Usage, "--at",
                            "the audio ends at " + std::string(length) + " s, before that time");
        }
        frames.RenderNext();
    });
    progress.Finish();
    ReportEarlyEnd(arguments.audio, audio.stream());
    FinishModule(module);
    format->write(canvas, output.temporary(), output.target());
    output.Commit();
}

}  // namespace

void AddSnapshotCommand(CLI::App& app) {
    const auto [command, arguments] = AddCommand(
        app, "snapshot", "Write the frame at one moment of an audio file as an image", RunSnapshot);
    // No audio is longer than the decoder accepts; a later time is refused
    // here, and one past the end of this audio once it is decoded.
    command->add_option("--at", arguments->at, "Time in seconds from the start")
        ->required()
        ->transform(NumberIn({0, DecodeLimits{}.maxSeconds, false, false}));
    AddAudioRun(*command, *arguments, "Image file: " + DescribeImageFormats());
}

}  // namespace morvane::host
