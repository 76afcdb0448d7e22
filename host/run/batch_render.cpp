#include "host/run/batch_render.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "host/output/output_error.h"
#include "host/output/progress_line.h"
#include "host/output/terminal_text.h"
#include "host/output/video_formats.h"
#include "host/process/host_error.h"
#include "host/process/interrupt.h"
#include "host/run/child_runs.h"
#include "host/run/forwarded_options.h"
#include "host/run/parallel_plan.h"
#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

struct SongFailure {
    std::size_t song;
    ExitStatus status;
    std::string cause;
};

std::string SummaryLabel(std::size_t finished, std::size_t failed, std::size_t songs) {
    std::string label = std::to_string(finished) + "/" + std::to_string(songs) + " songs";
    if (failed > 0) {
        label += " (" + std::to_string(failed) + " failed)";
    }
    return label;
}

}  // namespace

bool NamesFolder(const std::filesystem::path& output) {
    const std::string& text = output.native();
    return (!text.empty() && text.back() == '/') || std::filesystem::is_directory(output);
}

std::string_view BatchExtension(bool transparent) {
    for (const VideoFormat& format : VideoFormats()) {
        if ((transparent ? format.transparentCodec : format.codec) != nullptr) {
            return format.extension;
        }
    }
    return {};
}

void RenderSongs(const RenderArguments& arguments,
                 const std::vector<std::filesystem::path>& inputs) {
    const std::filesystem::path& folder = arguments.output;
    std::vector<std::filesystem::path> outputs;
    std::map<std::filesystem::path, std::size_t> taken;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        outputs.push_back(folder /
                          inputs[i].stem().concat(BatchExtension(arguments.run.transparent)));
        if (const auto [at, fresh] = taken.emplace(outputs.back(), i); !fresh) {
            throw HostError(ExitStatus::Usage, Subject(inputs[i]),
                            "would be written to the same " + outputs.back().filename().string() +
                                " as " + Subject(inputs[at->second]));
        }
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        throw OutputError(folder, "is not a folder, and cannot be made one" +
                                      (error ? ": " + error.message() : std::string()));
    }

    const SongPlan plan = PlanSongs(inputs.size(), JobsOf(arguments));
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::vector<std::string> job = {
            "render",           "-o", outputs[i].native(), "-j", std::to_string(plan.jobsEach),
            "--report-progress"};
        if (arguments.segments > 0) {
            job.insert(job.end(), {"--segments", std::to_string(arguments.segments)});
        }
        if (arguments.outputOptions.noOverwrite) {
            job.emplace_back("-n");
        }
        for (const auto& more :
             {ForwardedRunOptions(arguments.run), ForwardedVideoOptions(arguments.video)}) {
            job.insert(job.end(), more.begin(), more.end());
        }
        job.insert(job.end(), {"--", inputs[i].native()});
        jobs.push_back(std::move(job));
    }

    ProgressLine progress(SummaryLabel(0, 0, inputs.size()), 0,
                          ProgressWanted(arguments.run.quiet));
    std::vector<ProgressFigures> figures(inputs.size());
    std::vector<SongFailure> failures;
    std::size_t finished = 0;
    const auto update = [&] {
        ProgressFigures sum;
        for (const ProgressFigures& song : figures) {
            sum.done += song.done;
            sum.total += song.total;
        }
        progress.SetTotal(sum.total);
        progress.Update(sum.done);
    };
    try {
        RunChildren(
            jobs, plan.atOnce,
            {.progress =
                 [&](std::size_t song, ProgressFigures report) {
                     figures[song] = report;
                     update();
                 },
             .ended =
                 [&](std::size_t song, const ChildExit& exit, const std::string& line) {
                     ++finished;
                     if (!exit.Succeeded()) {
                         failures.push_back({song, ChildStatus(exit), ChildCause(exit, line)});
                         // The child's own line names the file and cause,
                         // escaped for the terminal.
                         progress.Print(
                             exit.Killed() || line.empty()
                                 ? "morvane: " + EscapeForTerminal(Subject(inputs[song])) + ": " +
                                       ChildCause(exit, line)
                                 : line);
                     }
                     progress.SetLabel(SummaryLabel(finished, failures.size(), inputs.size()));
                     update();
                     return true;
                 }});
    } catch (const Interrupted& stop) {
        progress.Finish();
        std::fprintf(stderr,
                     "morvane: %s; %zu of %zu videos were finished and are kept, none "
                     "partial\n",
                     stop.what(), finished - failures.size(), inputs.size());
        throw QuietExit(128 + stop.signalNumber());
    }
    progress.Finish();
    if (!failures.empty()) {
        std::sort(failures.begin(), failures.end(),
                  [](const SongFailure& a, const SongFailure& b) { return a.song < b.song; });
        std::string names;
        for (const SongFailure& failure : failures) {
            names += (names.empty() ? "" : ", ") + Subject(inputs[failure.song]);
        }
        throw HostError(failures.front().status, "render",
                        std::to_string(failures.size()) + " of " + std::to_string(inputs.size()) +
                            " inputs failed (" + names + "); no video was written for them");
    }
}

}  // namespace morvane::host
