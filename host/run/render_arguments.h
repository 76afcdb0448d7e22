// What `morvane render` is asked: one song or many, and how to use the
// machine's cores for them.
#ifndef MORVANE_HOST_RUN_RENDER_ARGUMENTS_H
#define MORVANE_HOST_RUN_RENDER_ARGUMENTS_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/run/parallel_plan.h"
#include "host/run/run_options.h"

namespace morvane::host {

struct RenderArguments {
    std::vector<std::filesystem::path> inputs;
    std::optional<std::filesystem::path> list;  // a file naming more inputs, one a line
    std::filesystem::path output;               // a video, or with several inputs a folder
    RunOptions run;
    OutputOptions outputOptions;
    VideoOptions video;
    int jobs = 0;      // cores to use; 0: UsableCores()
    int segments = 0;  // 0: as PlanSegments chooses

    // Set by a parent morvane for the children that render its segments:
    // frames "FIRST:END" (END empty: to the end of the audio), picture
    // alone; the encoder's threads; progress reports on standard output.
    std::string segment;
    std::optional<int> threads;
    bool reportProgress = false;
};

// The cores a render may use.
inline int JobsOf(const RenderArguments& arguments) {
    return arguments.jobs > 0 ? arguments.jobs : UsableCores();
}

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_RENDER_ARGUMENTS_H
