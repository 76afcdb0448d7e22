/*
 * Turns a list of songs into one child command line apiece, runs them through RunChildren and
 * folds what the children report into one progress line and one exit status. RenderSongs first
 * settles what concerns the run as a whole: clashing names, the settings file, the output folder.
 * The hooks it passes to RunChildren then record progress, messages and failures under each song's
 * index in inputs, and the closing lines are built from those records. A stop signal takes another
 * way out: the finished videos are counted and QuietExit carries the status.
 */
#include "host/run/batch_render.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "host/output/atomic_output.h"
#include "host/output/output_error.h"
#include "host/output/progress_line.h"
#include "host/output/terminal_text.h"
#include "host/output/video_formats.h"
#include "host/process/host_error.h"
#include "host/process/interrupt.h"
#include "host/run/child_runs.h"
#include "host/run/colour_note.h"
#include "host/run/forwarded_options.h"
#include "host/run/parallel_plan.h"
#include "host/run/run_setup.h"
#include "host/run/video_job.h"

namespace morvane::host {
namespace {

// One failed input, with song its index in inputs. Failures are recorded in the order the children
// end, so they need sorting before they follow the inputs.
struct SongFailure {
    std::size_t song;
    ExitStatus status;
    std::string cause;
};

// finished counts failed songs too: 3 ended with 1 of them failed, out of 10, gives "3/10 songs (1
// failed)".
std::string SummaryLabel(std::size_t finished, std::size_t failed, std::size_t songs) {
    std::string label = std::to_string(finished) + "/" + std::to_string(songs) + " songs";
    if (failed > 0) {
        label += " (" + std::to_string(failed) + " failed)";
    }
    return label;
}

// A line a song's child wrote, as the parent shows it: "morvane: SONG: "
// first, whatever the child's line names after it (its module, its
// output), and the song only once when the line names it already. The
// child's line is escaped for the terminal, the song raw; the printer
// escapes the whole, which leaves what is escaped as it is.
std::string SongLine(const std::string& song, std::string_view line) {
    // For a.flac, "morvane: a.flac: ends early" comes out unchanged, while "morvane: x.so:
    // crashed" becomes "morvane: a.flac: x.so: crashed". A line without the program's name, as
    // ChildCause returns, works as well.
    constexpr std::string_view kProgram = "morvane: ";
    if (line.starts_with(kProgram)) {
        line.remove_prefix(kProgram.size());
    }
    const std::string named = EscapeForTerminal(song) + ": ";
    if (line.starts_with(named)) {
        line.remove_prefix(named.size());
    }
    return std::string(kProgram) + song + ": " + std::string(line);
}

// "a.flac, b.ogg": the songs named, in the order of the inputs.
std::string SongNames(std::vector<std::size_t> songs,
                      const std::vector<std::filesystem::path>& inputs) {
    // songs is taken by value, so sorting it leaves the caller's list alone.
    std::sort(songs.begin(), songs.end());
    std::string names;
    for (const std::size_t song : songs) {
        names += (names.empty() ? "" : ", ") + Subject(inputs[song]);
    }
    return names;
}

}  // namespace

bool NamesFolder(const std::filesystem::path& output) {
    const std::string& text = output.native();
    // The trailing '/' counts even when nothing exists there yet; RenderSongs creates the folder.
    return (!text.empty() && text.back() == '/') || std::filesystem::is_directory(output);
}

// The order of VideoFormats() decides, and the result is empty when no format has the codec asked
// for.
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
    std::vector<std::filesystem::path> names;
    std::map<std::filesystem::path, std::size_t> taken;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The extension is appended to the stem, not swapped in, so live.v2.flac keeps its inner
        // dot and becomes live.v2 plus the extension. The stem drops the input's folder, so
        // x/a.flac and y/a.ogg clash.
        names.push_back(inputs[i].stem().concat(BatchExtension(arguments.run.transparent)));
        // emplace leaves an existing entry as it is, so at->second is the earlier input that took
        // the name. The clash is found before any folder is made or child started.
        if (const auto [at, fresh] = taken.emplace(names.back(), i); !fresh) {
            throw HostError(ExitStatus::Usage, Subject(inputs[i]),
                            "would be written to the same " + names.back().string() + " as " +
                                Subject(inputs[at->second]));
        }
    }
    // The settings file concerns every song: its warnings are told once,
    // here, and a file the module cannot read fails the run before any.
    if (arguments.run.settings) {
        CheckSettings(*arguments.run.settings);
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This test decides, not the error from create_directories, which only adds its reason to the
    // message.
    if (!std::filesystem::is_directory(folder)) {
        throw OutputError(folder, "is not a folder, and cannot be made one" +
                                      (error ? ": " + error.message() : std::string()));
    }
    // Every child writes in the folder as it is now, whatever becomes of
    // its name during the run.
    const HeldFolder held(folder);

    // plan.jobsEach goes to each child as -j, and plan.atOnce caps how many children run together.
    const SongPlan plan = PlanSongs(inputs.size(), JobsOf(arguments));
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The arguments after the program's own path, which RunChildren puts in front. The output
        // path comes from held, which must therefore outlive the children.
        std::vector<std::string> job = {"render",
                                        "-o",
                                        held.PathOf(names[i]).native(),
                                        "-j",
                                        std::to_string(plan.jobsEach),
                                        "--report-progress"};
        if (arguments.run.settings) {
            job.emplace_back("--settings-checked");
        }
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
        // The "--" ends the options, so an input whose name starts with '-' is still taken as a
        // file.
        job.insert(job.end(), {"--", inputs[i].native()});
        jobs.push_back(std::move(job));
    }

    ProgressLine progress(SummaryLabel(0, 0, inputs.size()), 0,
                          ProgressWanted(arguments.run.quiet));
    // The latest report of each song. A finished song keeps its last figures, so the sum does not
    // drop when its child ends.
    std::vector<ProgressFigures> figures(inputs.size());
    std::vector<SongFailure> failures;
    std::vector<bool> spoke(inputs.size(), false);
    std::size_t finished = 0;
    // Adds up afresh on each call: songs at 100 of 400 and 50 of 200 show as 150 of 600. The total
    // grows as further songs start to report.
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
        // The hooks are called from RunChildren's own loop, on this thread, so the locals they
        // change need no lock.
        RunChildren(
            jobs, plan.atOnce,
            {.progress =
                 [&](std::size_t song, ProgressFigures report) {
                     figures[song] = report;
                     update();
                 },
             // Each song's warnings and errors as they come, above the
             // progress line.
             .message =
                 [&](std::size_t song, const std::string& line) {
                     spoke[song] = true;
                     progress.Print(SongLine(Subject(inputs[song]), line));
                 },
             .ended =
                 [&](std::size_t song, const ChildExit& exit, const std::string& line) {
                     ++finished;
                     if (!exit.Succeeded()) {
                         // ChildStatus keeps a child's exit code from 1 to 5 and turns anything
                         // else, a kill included, into Output.
                         failures.push_back({song, ChildStatus(exit), ChildCause(exit, line)});
                         // A child that was killed, or said nothing, has
                         // not told why.
                         if (exit.Killed() || line.empty()) {
                             progress.Print(
                                 SongLine(Subject(inputs[song]), ChildCause(exit, line)));
                         }
                     }
                     progress.SetLabel(SummaryLabel(finished, failures.size(), inputs.size()));
                     update();
                     // Returning false would end RunChildren's loop and stop the other songs; one
                     // failure must not do that.
                     return true;
                 }},
            held.access());
    } catch (const Interrupted& stop) {
        progress.Finish();
        std::fprintf(stderr,
                     "morvane: %s; %zu of %zu videos were finished and are kept, none "
                     "partial\n",
                     stop.what(), finished - failures.size(), inputs.size());
        // 128 plus the signal number, so SIGINT (2) gives 130.
        throw QuietExit(128 + stop.signalNumber());
    }
    progress.Finish();
    // With no video written there is nothing to note. The names share one extension, so the first
    // stands for all, even if its own song failed.
    if (failures.size() < inputs.size()) {
        const VideoSettings video = VideoSettingsOf(arguments.run, arguments.video);
        PrintColourNote(folder, arguments.run, video,
                        ChooseVideoFor(folder / names.front(), video));
    }

    // The closing summary: the songs that failed, and those that gave
    // warnings but were written.
    std::vector<std::size_t> failed;
    for (const SongFailure& failure : failures) {
        failed.push_back(failure.song);
        // Clearing the mark keeps a failed song out of the warned list, which would claim its
        // video was written.
        spoke[failure.song] = false;
    }
    std::vector<std::size_t> warned;
    for (std::size_t song = 0; song < inputs.size(); ++song) {
        if (spoke[song]) {
            warned.push_back(song);
        }
    }
    const std::string warnings =
        warned.empty() ? std::string()
                       : std::to_string(warned.size()) + " of " + std::to_string(inputs.size()) +
                             " inputs gave warnings (" + SongNames(warned, inputs) +
                             "); their videos were written";
    if (!failures.empty()) {
        // Puts the first failed input in front, whose status the run takes: if song 4 fails early
        // with 5 and song 1 later with 3, the run ends with 3.
        std::sort(failures.begin(), failures.end(),
                  [](const SongFailure& a, const SongFailure& b) { return a.song < b.song; });
        throw HostError(failures.front().status, "render",
                        std::to_string(failures.size()) + " of " + std::to_string(inputs.size()) +
                            " inputs failed (" + SongNames(failed, inputs) +
                            "); no video was written for them" +
                            (warnings.empty() ? "" : "; " + warnings));
    }
    // Reached only when no song failed, since the error above carries the warnings itself;
    // warnings alone do not change the exit status.
    if (!warnings.empty()) {
        std::fprintf(stderr, "%s\n", EscapeForTerminal("morvane: render: " + warnings).c_str());
    }
}

}  // namespace morvane::host
