// Paths in a child's messages shown by the names the user knows.
//
// A child is often handed a path that the user never gave: a temporary
// output reached through the host's descriptors (/proc/self/fd/10), the
// segments of a video in the host's own folder. When its messages quote
// such a path ("Error writing trailer of /proc/self/fd/10: No space left
// on device"), the host shows the name the path stands for instead, and
// whatever lies below the path below that name (a frame of a folder being
// written: "frames/frame-000001.png").
#ifndef MORVANE_HOST_PROCESS_SHOWN_PATHS_H
#define MORVANE_HOST_PROCESS_SHOWN_PATHS_H

#include <span>
#include <string>
#include <string_view>

namespace morvane::host {

struct ShownPath {
    std::string path;   // as the child is handed it
    std::string shown;  // as messages show it
};

// text with every occurrence of a path, bare or as a file: URL (as ffmpeg
// is handed its files), replaced by its shown name. A path counts only
// where it ends at a boundary of a name (the end, or a
// character that cannot continue a file name of the host's: anything but
// letters, digits, '.', '-' and '_'), so that /proc/self/fd/1 is not found
// in /proc/self/fd/12; where several paths start at one place the longest
// wins.
std::string WithShownPaths(std::string_view text, std::span<const ShownPath> paths);

}  // namespace morvane::host

#endif  // MORVANE_HOST_PROCESS_SHOWN_PATHS_H
