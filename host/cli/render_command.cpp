#include <memory>

#include "host/cli/commands.h"
#include "host/cli/run_options.h"
#include "host/cli/run_setup.h"
#include "host/cli/video_job.h"
#include "host/output/atomic_output.h"

namespace morvane::host {
namespace {

struct RenderArguments {
    std::filesystem::path audio;
    std::filesystem::path output;
    RunOptions run;
    VideoOptions video;
    OutputOptions outputOptions;
};

void RunRender(const RenderArguments& arguments) {
    const VideoSettings video = VideoSettingsOf(arguments.run, arguments.video);
    // ffmpeg reads the audio track from the input while it writes; the
    // policy keeps the result from being renamed over it.
    const OutputPolicy policy =
        OutputPolicyOf(arguments.run, arguments.outputOptions, {{"audio file", arguments.audio}});
    // What the output path names is reported before its file type: a
    // folder has no extension to choose a codec by.
    ResolveOutputTarget(arguments.output, OutputKind::File, policy);
    const VideoCodec codec = CodecFor(arguments.output, video);
    LoadedModule module = OpenModule(arguments.run);
    AtomicOutputFile output(arguments.output, policy);
    const AudioClip clip = LoadAudio(arguments.audio);
    RenderVideo(module, clip, arguments.audio, arguments.run, video, codec, output);
    output.Commit();
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    auto arguments = std::make_shared<RenderArguments>();
    CLI::App* command = app.add_subcommand(
        "render", "Render a video of an audio file, with the audio track muxed in");
    command
        ->add_option("AUDIO", arguments->audio, "Audio file (WAV, FLAC, Ogg, Opus, MP3, M4A, ...)")
        ->required();
    command
        ->add_option("-o,--output", arguments->output,
                     "Video file: .mp4, .m4v, .mkv, .mov or .webm")
        ->required();
    AddRunOptions(*command, arguments->run);
    AddVideoOptions(*command, arguments->video);
    AddOutputOptions(*command, arguments->outputOptions);
    command->callback([arguments] { RunRender(*arguments); });
}

}  // namespace morvane::host
