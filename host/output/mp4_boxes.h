// A cheap check that an MP4/QuickTime file was finished: its top-level
// boxes (32-bit big-endian size, four-letter type; size 1 means a 64-bit
// size follows, size 0 means "to the end of the file") must tile the file
// exactly, and one of them must be 'moov', the index the muxer writes last
// (no faststart) or rewrites in front. A file cut short while the media
// data or the index was being written fails one of the two.
#ifndef MORVANE_HOST_OUTPUT_MP4_BOXES_H
#define MORVANE_HOST_OUTPUT_MP4_BOXES_H

#include <filesystem>
#include <string>

namespace morvane::host {

// Empty when the file passes, otherwise the cause ("no 'moov' box", ...).
std::string CheckMp4Boxes(const std::filesystem::path& file);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_MP4_BOXES_H
