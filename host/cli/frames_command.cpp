#include <cstdio>
#include <memory>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/run_options.h"
#include "host/cli/run_setup.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/output/atomic_output.h"
#include "host/output/image_formats.h"
#include "host/output/progress_line.h"
#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

struct FramesArguments {
    std::filesystem::path audio;
    std::filesystem::path output;
    RunOptions run;
};

// The format every frame is written in.
constexpr const ImageFormat& kFrameFormat = kPngFormat;

// "frame-000042.png": six digits at least, more for very long runs, so the
// names sort in frame order and match ffmpeg's "frame-%06d.png".
std::string FrameFileName(std::int64_t index) {
    char number[32];
    std::snprintf(number, sizeof(number), "%06lld", static_cast<long long>(index));
    return "frame-" + std::string(number) + std::string(kFrameFormat.extension);
}

void RunFrames(const FramesArguments& arguments) {
    const FrameSize size = FrameSizeOf(arguments.run);
    FrameCanvas canvas(size.width, size.height, BackgroundOf(arguments.run),
                       arguments.run.transparent ? AlphaMode::Keep : AlphaMode::ForceOpaque);
    LoadedModule module = OpenModule(arguments.run);
    AtomicOutputFolder output(arguments.output);
    const AudioClip clip = LoadAudio(arguments.audio);

    FrameSequence frames(module, clip, arguments.run.framesPerSecond, canvas,
                         AnalysisOf(arguments.run));
    ProgressLine progress(output.target().filename().string(), frames.count(),
                          ProgressWanted(arguments.run.quiet));
    while (!frames.done()) {
        ThrowIfStopRequested();
        const std::int64_t index = frames.next();
        frames.RenderNext();
        const std::string name = FrameFileName(index);
        kFrameFormat.write(canvas, output.temporary() / name, output.target() / name);
        progress.Update(frames.next());
    }
    progress.Finish();
    output.Commit();
}

}  // namespace

void AddFramesCommand(CLI::App& app) {
    auto arguments = std::make_shared<FramesArguments>();
    CLI::App* command =
        app.add_subcommand("frames", "Write every frame of an audio file as numbered images (" +
                                         FrameFileName(0) + ", ...)");
    command->add_option("AUDIO", arguments->audio, "Audio file")->required();
    command
        ->add_option("-o,--output", arguments->output,
                     "Folder to create (it may exist if it is empty); one " +
                         std::string(kFrameFormat.extension) + " (" +
                         std::string(kFrameFormat.name) + ") file per frame")
        ->required();
    AddRunOptions(*command, arguments->run);
    command->callback([arguments] { RunFrames(*arguments); });
}

}  // namespace morvane::host
