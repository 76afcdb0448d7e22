#include "host/cli/commands.h"
#include "host/cli/run_options.h"
#include "host/cli/run_setup.h"
#include "host/cli/video_job.h"
#include "host/output/atomic_output.h"

namespace morvane::host {
namespace {

struct RenderArguments : AudioRun {
    VideoOptions video;
};

void RunRender(const RenderArguments& arguments) {
    const VideoSettings video = VideoSettingsOf(arguments.run, arguments.video);
    // The audio file is read while the video is written; the policy keeps
    // the result from being renamed over it.
    const OutputPolicy policy =
        OutputPolicyOf(arguments.run, arguments.outputOptions, {{"audio file", arguments.audio}});
    // What the output path names is reported before its file type: a
    // folder has no extension to choose a codec by.
    ResolveOutputTarget(arguments.output, OutputKind::File, policy);
    const VideoChoice choice = ChooseVideoFor(arguments.output, video);
    ModuleProcess module = OpenModule(arguments.run);
    AtomicOutputFile output(arguments.output, policy);
    StreamedAudio audio(OpenAudio(arguments.audio), true);
    WithAudioFrom(arguments.audio,
                  [&] { RenderVideo(module, audio, arguments.run, video, choice, output); });
    ReportEarlyEnd(arguments.audio, audio.stream());
    FinishModule(module);
    output.Commit();
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    const auto [command, arguments] = AddCommand(
        app, "render", "Render a video of an audio file, with the audio track muxed in", RunRender);
    AddAudioRun(*command, *arguments,
                "Video file: " + DescribeVideoFormats(false) + "; with --transparent " +
                    DescribeVideoFormats(true));
    AddVideoOptions(*command, arguments->video);
}

}  // namespace morvane::host
