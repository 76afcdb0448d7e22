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

// The hidden folder of the segments beside the output, on its file
// system; removed with everything in it however the render ends.
class PartsFolder {
  public:
    explicit PartsFolder(const std::filesystem::path& target) {
        // Appended, not "." + name: GCC 12 warns wrongly (-Wrestrict) about
        // the insertion at the front that operator+ inlines.
        std::string name = ".";
        name.append(target.filename().native()).append(".parts-XXXXXX");
        std::string pattern = (target.parent_path() / name).native();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw OutputError(target,
                              "cannot create a folder for its segments: " +
                                  std::error_code(errno, std::generic_category()).message());
        }
        path_ = pattern;
    }
    ~PartsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PartsFolder(const PartsFolder&) = delete;
    PartsFolder& operator=(const PartsFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string SegmentName(std::size_t index, std::string_view extension) {
    char name[32];
    std::snprintf(name, sizeof(name), "segment-%04zu", index);
    return name + std::string(extension);
}

// The length of `frames` frames in seconds, to the microsecond (all the
// concat format reads), rounded to the nearest.
std::string SecondsText(std::int64_t frames, FrameRate fps) {
    const std::int64_t micros =
        (frames * fps.denominator * 1'000'000 + fps.numerator / 2) / fps.numerator;
    char text[48];
    std::snprintf(text, sizeof(text), "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                  static_cast<long long>(micros % 1'000'000));
    return text;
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

void RenderInSegments(const SegmentedRender& render, AudioStream& audio, AtomicOutputFile& output) {
    const RenderArguments& arguments = render.arguments;
    const std::vector<FrameSpan>& segments = render.plan.segments;
    const PartsFolder parts(output.target());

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
        for (const auto& more :
             {ForwardedRunOptions(arguments.run), ForwardedVideoOptions(arguments.video)}) {
            job.insert(job.end(), more.begin(), more.end());
        }
        job.insert(job.end(), {"--", render.input.native()});
        jobs.push_back(std::move(job));
    }

    const std::filesystem::path soundFile =
        parts.path() / ("sound" + std::string(render.choice.codec->segmentExtension));
    SoundTrackEncoding sound(SoundTrackArguments(render.video, render.choice, soundFile),
                             output.target(), render.input, audio);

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
                     }});
    progress.Finish();
    if (failure) {
        const FrameSpan& span = segments[failure->segment];
        throw HostError(ChildStatus(failure->exit), Subject(output.target()),
                        "segment " + std::to_string(failure->segment + 1) + " of " +
                            std::to_string(segments.size()) + " (frames from " +
                            std::to_string(span.first) +
                            ") failed: " + ChildCause(failure->exit, failure->line));
    }

    // The segments that have frames: a file shorter than it states leaves
    // the last ones empty, and their children wrote nothing. Each is
    // given its exact length: the concat format would otherwise start the
    // next one where the container's rounded length ends (MP4 states it in
    // milliseconds), a fraction of a frame late.
    const std::filesystem::path list = parts.path() / "segments.txt";
    {
        std::ofstream text(list);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (std::filesystem::exists(files[i])) {
                text << "file '" << files[i].filename().native() << "'\n"
                     << "duration " << SecondsText(done[i], render.video.framesPerSecond) << "\n";
            }
        }
        if (!text.flush()) {
            throw OutputError(output.target(), "cannot write the list of its segments");
        }
    }
    sound.Finish();
    EncoderProcess join(JoinArguments(render.video, list, soundFile, output.temporary()),
                        output.target());
    join.Finish();
    CheckFinishedVideo(render.choice, output.temporary(), output.target());
    ReportEarlyEnd(render.input, audio);
}

}  // namespace morvane::host
