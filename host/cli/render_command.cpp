#include <system_error>

#include "host/cli/commands.h"
#include "host/cli/host_error.h"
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
    // ffmpeg reads the audio track from the input while it writes; renaming
    // the result over the input would destroy the song.
    std::error_code error;
    if (std::filesystem::equivalent(arguments.audio, arguments.output, error)) {
        throw HostError(ExitStatus::Usage, Subject(arguments.output),
                        "is the audio input itself; choose another output name");
    }
    const VideoChoice choice = ChooseVideoFor(arguments.output, video);
    LoadedModule module = OpenModule(arguments.run);
    AtomicOutputFile output(arguments.output);
    const AudioClip clip = LoadAudio(arguments.audio);
    RenderVideo(module, clip, arguments.audio, arguments.run, video, choice, output);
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
