/*
 * Implements the render command, from parsed options to finished video files. RunRender gathers
 * the inputs, then sends the work one of three ways: a child's single segment, many songs into a
 * folder, or one song into one file. RenderSong plans whether its video is split; the spans of a
 * split video reach RenderSegment as FIRST:END text. Both functions write through an
 * AtomicOutputFile and commit it only after they are done with the module, so an exception on the
 * way leaves before the commit.
 */
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "host/cli/command_options.h"
#include "host/cli/commands.h"
#include "host/output/atomic_output.h"
#include "host/process/file_descriptor.h"
#include "host/process/host_error.h"
#include "host/run/batch_render.h"
#include "host/run/colour_note.h"
#include "host/run/parallel_plan.h"
#include "host/run/render_arguments.h"
#include "host/run/run_options.h"
#include "host/run/run_setup.h"
#include "host/run/segmented_render.h"
#include "host/run/video_job.h"

namespace morvane::host {

namespace {

// Bounds both --jobs and --segments, so a count of 0 is refused while the command line is parsed.
constexpr NumberRange kJobsRange{1, 1024, false, true};

// Accepts a whole, non-negative decimal number and nothing else: the end pointer must reach the
// end of the text, so "12x" fails, as do "", "-1" and a number too large for 64 bits.
std::optional<std::int64_t> ParseFrame(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// "FIRST:END" or "FIRST:" as the parent writes it.
FrameSpan SegmentOf(const std::string& text) {
    // "48:96" gives first 48 and end 96, while "48:" leaves end unset. Text without a colon, or
    // with nothing before it, leaves first empty and is refused below.
    const std::size_t colon = text.find(':');
    const std::optional<std::int64_t> first =
        colon == std::string::npos ? std::nullopt : ParseFrame(text.substr(0, colon));
    FrameSpan span;
    if (first) {
        span.first = *first;
        if (colon + 1 < text.size()) {
            span.end = ParseFrame(text.substr(colon + 1));
        }
    }
    // The test of first must come first: without a colon, colon + 1 wraps round to 0 and the rest
    // of the condition would look at the wrong text. An end must lie past its start, so "48:48" is
    // refused as well as "48:x".
    if (!first || (colon + 1 < text.size() && (!span.end || *span.end <= span.first))) {
        throw HostError(ExitStatus::Usage, "--segment", "'" + text + "' is not FIRST:END");
    }
    return span;
}

// A child of a segmented render: its frames alone, without sound, into
// the file its parent named.
void RenderSegment(const RenderArguments& arguments, const std::filesystem::path& input) {
    // The span is parsed before the module, the output or the audio is opened, so a malformed one
    // fails with nothing started.
    const FrameSpan span = SegmentOf(arguments.segment);
    VideoSettings video = VideoSettingsOf(arguments.run, arguments.video);
    // The thread count comes from the parent's --threads, not from a plan made here; RenderSong
    // takes its own from PlanSegments.
    video.threads = arguments.threads;
    const VideoChoice choice = ChooseVideoFor(arguments.output, video);
    ModuleProcess module = OpenModule(arguments.run);
    AtomicOutputFile output(arguments.output);
    StreamedAudio audio(OpenAudio(input), false);
    // Built only on request, because it writes to standard output; otherwise RenderVideo gets a
    // null pointer.
    std::optional<ProgressReport> report;
    if (arguments.reportProgress) {
        report.emplace(STDOUT_FILENO);
    }
    std::int64_t written = 0;
    WithAudioFrom(input, [&] {
        written = RenderVideo(
            module, audio, arguments.run, video, choice, output,
            {.frames = span, .sound = SoundTrack::None, .report = report ? &*report : nullptr});
    });
    // The parent saves the module's settings once for the whole render.
    module.Close();
    // A segment past the end of a file shorter than it states has no
    // frames, and no file.
    if (written > 0) {
        output.Commit();
    }
}

// Renders one input into one file. The checks that need only the options and paths come first,
// then the module and audio are opened, then the plan is made, and the output file is created last
// before rendering. A bad target or codec is therefore reported before any module is loaded.
void RenderSong(const RenderArguments& arguments, const std::filesystem::path& input,
                const std::filesystem::path& target) {
    VideoSettings video = VideoSettingsOf(arguments.run, arguments.video);
    // The audio file is read while the video is written; the policy keeps
    // the result from being renamed over it.
    const OutputPolicy policy =
        OutputPolicyOf(arguments.run, arguments.outputOptions, {{"audio file", input}});
    // What the output path names is reported before its file type: a
    // folder has no extension to choose a codec by.
    ResolveOutputTarget(target, OutputKind::File, policy);
    const VideoChoice choice = ChooseVideoFor(target, video);
    ModuleProcess module = OpenModule(arguments.run);
    AudioStream stream = OpenAudio(input);

    const FrameTiming timing = TimingOf(arguments.run);
    // Stays empty when the audio states no length or the codec has no segment extension.
    // PlanSegments then has no frame count to divide.
    std::optional<std::int64_t> frames;
    if (const StatedLength stated = stream.expected();
        stated.frames > 0 && !choice.codec->segmentExtension.empty()) {
        frames = timing.FrameCount(stated.frames);
    }
    const SegmentPlan plan =
        PlanSegments(frames, timing.frames(), JobsOf(arguments), UsableCores(), arguments.segments);
    // Can be set only now, since the plan decides how many threads an encoder gets; the codec was
    // chosen before it.
    video.threads = plan.encoderThreads;

    AtomicOutputFile output(target, policy);
    // The stream goes to one branch only. The segmented render uses it in place, while the single
    // render moves it into StreamedAudio, after which it must be reached through audio.stream().
    if (plan.segments.size() > 1) {
        RenderInSegments({arguments, input, video, choice, plan, *frames}, stream, output);
    } else {
        StreamedAudio audio(std::move(stream), true);
        std::optional<ProgressReport> report;
        if (arguments.reportProgress) {
            report.emplace(STDOUT_FILENO);
        }
        WithAudioFrom(input, [&] {
            RenderVideo(module, audio, arguments.run, video, choice, output,
                        {.report = report ? &*report : nullptr});
        });
        ReportEarlyEnd(input, audio.stream());
    }
    // Comes before the commit, so if finishing the module throws, the output is not committed.
    FinishModule(module);
    output.Commit();
    // A song of many says it once, in the parent.
    if (!arguments.reportProgress) {
        PrintColourNote(target, arguments.run, video, choice);
    }
}

// The whole text of a list of inputs (a file, a pipe: --list <(ls *.flac)),
// or HostError(Input) with the cause.
std::string ListText(const std::filesystem::path& list) {
    const FileDescriptor file(::open(list.c_str(), O_RDONLY | O_CLOEXEC));
    // A failed open sets error at once, which skips the read loop and goes straight to the
    // messages below. Zero means no failure so far.
    int error = file.open() ? 0 : errno;
    std::string text;
    for (std::array<char, 4096> chunk{}; error == 0;) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(got));
        } else if (got == 0) {
            // Only a read of 0 bytes ends the text. A short read does not, since a pipe may hand
            // over its data in pieces.
            break;
        } else if (errno != EINTR) {
            // An interrupted read (EINTR) sets no error, so the loop simply reads again. Any other
            // failure ends the loop, and the text gathered so far is dropped by the throw below.
            error = errno;
        }
    }
    if (error == ENOENT) {
        throw HostError(ExitStatus::Input, Subject(list), "no such file");
    }
    if (error != 0) {
        throw HostError(ExitStatus::Input, Subject(list),
                        "cannot be read: " + std::generic_category().message(error));
    }
    return text;
}

// The inputs on the command line, then those the list names, one a line;
// empty lines and lines that start with '#' are skipped.
std::vector<std::filesystem::path> InputsOf(const RenderArguments& arguments) {
    // Starts as a copy of the command line's inputs, so their order is kept and the list's names
    // follow. Duplicates are not removed.
    std::vector<std::filesystem::path> inputs = arguments.inputs;
    if (arguments.list) {
        std::istringstream list(ListText(*arguments.list));
        for (std::string line; std::getline(list, line);) {
            // Lists with CRLF line ends would otherwise give names ending in a carriage return. A
            // line holding only that character becomes empty and is skipped.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Spaces are not trimmed, so a '#' after a leading space counts as part of a file
            // name.
            if (!line.empty() && line.front() != '#') {
                inputs.emplace_back(line);
            }
        }
        // An empty list is an error only when the command line named no input either.
        if (inputs.empty()) {
            throw HostError(ExitStatus::Usage, Subject(*arguments.list),
                            "names no audio file (one a line; '#' starts a comment line)");
        }
    }
    if (inputs.empty()) {
        throw HostError(ExitStatus::Usage, "render",
                        "no input: name an audio file, or a --list of them");
    }
    return inputs;
}

// Picks the kind of render. The segment test comes first, because a child must write exactly its
// own span whatever else its arguments say. InputsOf never returns an empty vector, which is what
// makes front() valid here.
void RunRender(const RenderArguments& given) {
    RenderArguments arguments = given;
    arguments.run = RunWithQuality(given.run, given.video);
    const std::vector<std::filesystem::path> inputs = InputsOf(arguments);
    if (!arguments.segment.empty()) {
        RenderSegment(arguments, inputs.front());
        return;
    }
    // A list means a folder even if it names a single file, so the meaning of --output does not
    // change with the list's length.
    if (inputs.size() > 1 || arguments.list || NamesFolder(arguments.output)) {
        RenderSongs(arguments, inputs);
        return;
    }
    RenderSong(arguments, inputs.front(), arguments.output);
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    const auto [command, arguments] = AddCommand(
        app, "render",
        "Render a video of an audio file, with the audio track muxed in; or of many, each "
        "into a folder",
        RunRender);
    command->add_option("AUDIO", arguments->inputs,
                        "Audio files (WAV, FLAC, Ogg, Opus, MP3, M4A, ...)");
    command
        ->add_option("--list", arguments->list,
                     "File naming more audio files, one a line ('#' starts a comment line)")
        ->type_name("FILE");
    command
        ->add_option("-o,--output", arguments->output,
                     "Video file: " + DescribeVideoFormats(false) + "; with --transparent " +
                         DescribeVideoFormats(true) +
                         ". With several inputs, a --list or a name ending in '/': a folder, "
                         "which gets NAME" +
                         std::string(BatchExtension(false)) + " for each input (NAME" +
                         std::string(BatchExtension(true)) + " with --transparent)")
        ->required();
    AddRunOptions(*command, arguments->run);
    AddOutputOptions(*command, arguments->outputOptions);
    AddVideoOptions(*command, arguments->video);
    command
        ->add_option("-j,--jobs", arguments->jobs,
                     "Cores to use (default: all this process may run on): a long H.264 "
                     "video is split into segments encoded side by side and joined without "
                     "re-encoding; several inputs are rendered at once")
        ->transform(NumberIn(kJobsRange));
    command
        ->add_option("--segments", arguments->segments,
                     "Segments of an H.264 video (default: one a job, each at least " +
                         std::to_string(kMinSegmentSeconds) + " s long; 1: in one piece)")
        ->transform(NumberIn(kJobsRange));
    // Between a parent morvane and its children only.
    command->add_option("--segment", arguments->segment)->group("");
    // An empty group name keeps these options out of the help, though they still parse like the
    // others.
    command->add_option("--threads", arguments->threads)->group("");
    command->add_flag("--report-progress", arguments->reportProgress)->group("");
    command->add_flag("--settings-checked", arguments->run.settingsChecked)->group("");
}

}  // namespace morvane::host
