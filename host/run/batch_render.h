// Many songs at once: `morvane render a.flac b.ogg ... -o FOLDER/` renders
// each input to FOLDER/NAME.mp4 in a morvane child of its own (the module
// keeps its state for the whole process), as many at a time as there are
// jobs, each with its share of the cores, into the folder held by a
// descriptor (a folder renamed during the run still gets every video).
//
// What concerns the whole run is told once, before the songs: the
// settings file's warnings, and a settings file the module cannot read,
// which fails the run. Every line a song's child writes (a damaged file's
// early end, a failure) is shown as it comes, "morvane: SONG: ...", above
// the one progress line of all the songs, which is drawn again below it. A
// failed input leaves no output, and the run ends with a non-zero status
// after the others have finished. The closing line names the songs that
// failed and those that gave warnings. Spreading a library over several
// machines is left to the tools made for it (docs/host.md).
#ifndef MORVANE_HOST_RUN_BATCH_RENDER_H
#define MORVANE_HOST_RUN_BATCH_RENDER_H

#include <filesystem>
#include <string_view>
#include <vector>

#include "host/run/render_arguments.h"

namespace morvane::host {

// Whether an output names a folder: it ends with a '/' or is one.
bool NamesFolder(const std::filesystem::path& output);

// The extension of each video in the folder: the first container that
// offers the opaque, or the transparent, codec.
std::string_view BatchExtension(bool transparent);

// Throws HostError: Usage when two inputs would write the same file, else
// the status of the first input (in their order) that failed.
void RenderSongs(const RenderArguments& arguments,
                 const std::vector<std::filesystem::path>& inputs);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_BATCH_RENDER_H
