// A cheap check that a Matroska or WebM file was finished.
//
// Such a file is a tree of EBML elements. Each element starts with an ID of
// 1 to 4 bytes and a size of 1 to 8 bytes, both variable-length integers
// whose first byte tells their length by its leading zero bits (0x80 and up:
// one byte, 0x40 to 0x7F: two, ...); the size's value bits all set mean
// "unknown size". The payload of the size's length follows.
//
// The muxer starts the Segment, which holds everything but the EBML header,
// with an unknown size and writes the real one last, in its trailer. So the
// file counts as finished when:
//
//   - it starts with an EBML header whose DocType is "matroska" or "webm";
//   - its top-level elements tile it exactly, each of known size, and one of
//     them is a Segment;
//   - the children of the EBML header and of each Segment tile their parent
//     exactly, each of known size;
//   - a Segment holds a Cluster, the element that carries the frames.
//
// A file cut short while the frames or the index were being written keeps
// the Segment's unknown size, or ends inside an element, and fails.
#ifndef MORVANE_HOST_OUTPUT_MATROSKA_ELEMENTS_H
#define MORVANE_HOST_OUTPUT_MATROSKA_ELEMENTS_H

#include <filesystem>
#include <string>

namespace morvane::host {

// Empty when the file passes, otherwise the cause ("the Segment's size is
// unknown: ...", ...).
std::string CheckMatroskaElements(const std::filesystem::path& file);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_MATROSKA_ELEMENTS_H
