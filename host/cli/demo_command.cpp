/*
 * Renders a synthesized song to a video and a still picture in a single RenderVideo call. The
 * callback settles the video settings and opens the module before it touches the output folder, so
 * a throw up to then creates no folder. Both outputs are committed only after the module has
 * finished; an exception before that point skips both commits.
 */
#include <algorithm>
#include <system_error>
#include <utility>

#include "analysis/demo_song.h"
#include "host/audio/decoders.h"
#include "host/cli/command_options.h"
#include "host/cli/commands.h"
#include "host/frame/frame_sequence.h"
#include "host/output/atomic_output.h"
#include "host/output/output_error.h"
#include "host/process/host_error.h"
#include "host/run/colour_note.h"
#include "host/run/run_options.h"
#include "host/run/run_setup.h"
#include "host/run/video_job.h"

namespace morvane::host {
namespace {

// The still picture shows the demo at this time (or at its middle, if it
// is shorter), when every instrument plays.
constexpr double kStillSeconds = 10.0;

// The demo's two files in its output folder; the still is a PNG
// (RenderVideo writes it so).
constexpr const char* kVideoName = "demo.mp4";
constexpr const char* kStillName = "demo.png";

struct DemoArguments {
    std::filesystem::path folder = "out";
    RunOptions run;
    VideoOptions video;
    OutputOptions outputOptions;
};

void RunDemo(const DemoArguments& given) {
    // The parsed arguments are const, so the quality choice is merged into a copy. Everything
    // below reads the copy's run options, never those of given.
    DemoArguments arguments = given;
    arguments.run = RunWithQuality(given.run, given.video);
    const VideoSettings video = VideoSettingsOf(arguments.run, arguments.video);
    const std::filesystem::path videoFile = arguments.folder / kVideoName;
    const std::filesystem::path stillFile = arguments.folder / kStillName;
    const VideoChoice choice = ChooseVideoFor(videoFile, video);
    ModuleProcess module = OpenModule(arguments.run);

    // The output folder is created if it is missing (its parent must exist).
    std::error_code error;
    std::filesystem::create_directory(arguments.folder, error);
    const OutputPolicy policy = OutputPolicyOf(arguments.run, arguments.outputOptions, {});
    AtomicOutputFile videoOutput(videoFile, policy);
    AtomicOutputFile stillOutput(stillFile, policy);

    AudioClip clip = SynthesizeDemoSong();
    const FrameTiming timing = TimingOf(arguments.run);
    // Frame indices start at 0, so the last one is the count less one.
    const std::int64_t last = timing.FrameCount(clip.frames()) - 1;
    // A 12 s clip gives min(10, 6) = 6 s, a 30 s clip min(10, 15) = 10 s. That time is turned into
    // a frame index, which may not pass the last frame.
    const std::int64_t still =
        std::min(last, timing.FrameIndexAt(std::min(kStillSeconds, clip.seconds() / 2)).value());
    // The clip is moved away here, so its frame count and length have to be read above.
    StreamedAudio audio(AudioStream(ClipDecoder(std::move(clip))), true);
    RenderVideo(module, audio, arguments.run, video, choice, videoOutput,
                {.still = StillFrame{still, &stillOutput}});
    FinishModule(module);
    videoOutput.Commit();
    stillOutput.Commit();
    PrintColourNote(videoFile, arguments.run, video, choice);
}

}  // namespace

void AddDemoCommand(CLI::App& app) {
    const auto [command, arguments] =
        AddCommand(app, "demo",
                   std::string("Render the built-in demo piece to OUT/") + kVideoName +
                       " and a still to OUT/" + kStillName,
                   RunDemo);
    command->add_option("-o,--output", arguments->folder, "Output folder")->capture_default_str();
    AddRunOptions(*command, arguments->run);
    AddVideoOptions(*command, arguments->video);
    AddOutputOptions(*command, arguments->outputOptions);
}

}  // namespace morvane::host
