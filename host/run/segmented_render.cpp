#include "host/run/segmented_render.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/frame_rounding.h"
#include "host/output/encoder_process.h"
#include "host/output/output_error.h"
#include "host/output/progress_line.h"
#include "host/process/host_error.h"
#include "host/run/child_runs.h"
#include "host/run/forwarded_options.h"
#include "host/run/run_setup.h"
#include "host/run/sound_track_encoding.h"

namespace morvane::host {
namespace {

std::string SegmentName(std::size_t index, std::string_view extension) {
    char name[32];
    std::snprintf(name, sizeof(name), "segment-%04zu", index);
    return name + std::string(extension);
}

std::string SpanText(const FrameSpan& span) {
    return std::to_string(span.first) + ":" + (span.end ? std::to_string(*span.end) : "");
}

struct SegmentFailure {
    std::size_t segment;
    ChildExit exit;
    std::string line;
};

}  // namespace

std::string SegmentDurationText(std::int64_t frames, FrameRate fps) {
    // The whole seconds and the rest apart: frames times a denominator of
    // up to 2^31 - 1 fits in 64 bits, a million times that may not.
    const std::int64_t ticks = frames * fps.denominator;  // in 1 / fps.numerator s
    std::int64_t seconds = ticks / fps.numerator;
    std::int64_t micros = RoundedQuotient((ticks % fps.numerator) * 1'000'000, fps.numerator);
    if (micros == 1'000'000) {
        ++seconds;
        micros = 0;
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%lld.%06lld", static_cast<long long>(seconds),
                  static_cast<long long>(micros));
    return text;
}

void RenderInSegments(const SegmentedRender& render, AudioStream& audio, AtomicOutputFile& output) {
    const RenderArguments& arguments = render.arguments;
    const std::vector<FrameSpan>& segments = render.plan.segments;
    // In the host's own folder beside the output, held by descriptor, so
    // that no name the output has can reach the segments' paths, and a run
    // that is killed leaves them for the next run there to remove.
    const WorkFolder parts(output.target());

    std::vector<std::vector<std::string>> jobs;
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        files.push_back(parts.path() / SegmentName(i, render.choice.codec->segmentExtension));
        std::vector<std::string> job = {
            "render",           "-o", files.back().native(), "--segment", SpanText(segments[i]),
            "--report-progress"};
        if (render.plan.encoderThreads) {
            job.insert(job.end(), {"--threads", std::to_string(*render.plan.encoderThreads)});
        }
        if (arguments.run.settings) {
            job.emplace_back("--settings-checked");  // by this render, on opening the module
        }
        for (const auto& more :
             {ForwardedRunOptions(arguments.run), ForwardedVideoOptions(arguments.video)}) {
            job.insert(job.end(), more.begin(), more.end());
        }
        job.insert(job.end(), {"--", render.input.native()});
        jobs.push_back(std::move(job));
    }

    const std::filesystem::path soundFile =
        parts.path() / ("sound" + std::string(render.choice.codec->segmentExtension));
    const std::filesystem::path list = parts.path() / "segments.txt";
    // The segments, the sound track and their list are parts of the
    // output, and the messages of the children that write and read them
    // name the output.
    ChildAccess partsAccess = parts.access();
    std::vector<std::filesystem::path> partFiles = files;
    partFiles.insert(partFiles.end(), {soundFile, list});
    for (const std::filesystem::path& part : partFiles) {
        partsAccess.shownPaths.push_back({part.native(), output.target().native()});
    }
    VideoSettings soundSettings = render.video;
    soundSettings.soundRate = audio.trackRate();
    SoundTrackEncoding sound(SoundTrackArguments(soundSettings, render.choice, soundFile),
                             output.target(), render.input, audio, partsAccess);

    ProgressLine progress(output.target().filename().string(), render.expectedFrames,
                          ProgressWanted(arguments.run.quiet));
    std::optional<ProgressReport> report;
    if (arguments.reportProgress) {
        report.emplace(STDOUT_FILENO);
    }
    std::vector<std::int64_t> done(segments.size(), 0);
    std::optional<SegmentFailure> failure;
    RunChildren(jobs, static_cast<int>(segments.size()),
                {.progress =
                     [&](std::size_t job, ProgressFigures figures) {
                         done[job] = figures.done;
                         std::int64_t sum = 0;
                         for (const std::int64_t frames : done) {
                             sum += frames;
                         }
                         progress.Update(sum);
                         if (report) {
                             report->Update({sum, render.expectedFrames});
                         }
                     },
                 .ended =
                     [&](std::size_t job, const ChildExit& exit, const std::string& line) {
                         if (exit.Succeeded()) {
                             return true;
                         }
                         failure = SegmentFailure{job, exit, line};
                         return false;
                     }},
                partsAccess);
    progress.Finish();
    if (failure) {
        const FrameSpan& span = segments[failure->segment];
        const std::string subject = Subject(output.target());
        // The segment's own file is shown as the output, which this line
        // names first already.
        std::string cause = ChildCause(failure->exit, failure->line);
        if (cause.starts_with(subject + ": ")) {
            cause.erase(0, subject.size() + 2);
        }
        throw HostError(ChildStatus(failure->exit), subject,
                        "segment " + std::to_string(failure->segment + 1) + " of " +
                            std::to_string(segments.size()) + " (frames from " +
                            std::to_string(span.first) + ") failed: " + cause);
    }

    // The segments that have frames: a file shorter than it states leaves
    // the last ones empty, and their children wrote nothing. Each is
    // given its exact length: the concat format would otherwise start the
    // next one where the container's rounded length ends (MP4 states it in
    // milliseconds), a fraction of a frame late.
    {
        std::vector<ConcatEntry> entries;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (std::filesystem::exists(files[i])) {
                entries.push_back(
                    {files[i], SegmentDurationText(done[i], render.video.framesPerSecond)});
            }
        }
        std::ofstream text(list);
        text << ConcatList(entries);
        if (!text.flush()) {
            throw OutputError(output.target(), "cannot write the list of its segments");
        }
    }
    sound.Finish();
    ChildAccess joinAccess = partsAccess;
    joinAccess += output.access();
    EncoderProcess join(
        JoinArguments(render.video, render.choice, list, soundFile, output.temporary()),
        output.target(), {}, joinAccess);
    join.Finish();
    CheckFinishedVideo(render.choice, output.temporary(), output.target());
    ReportEarlyEnd(render.input, audio);
}

}  // namespace morvane::host
