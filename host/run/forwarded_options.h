// The options of a run written back as a command line, for the morvane
// children that render its segments or its songs: each child must run the
// module exactly as the parent would have, so every option that changes a
// frame or the encoding is passed on, and the module by the path the
// parent resolved.
#ifndef MORVANE_HOST_RUN_FORWARDED_OPTIONS_H
#define MORVANE_HOST_RUN_FORWARDED_OPTIONS_H

#include <string>
#include <vector>

#include "host/run/run_options.h"

namespace morvane::host {

// Every run option: --module, --settings, --size, --fps, --rate,
// --background, --transparent, --waveform-bytes, --spectrum, --gain,
// --module-time-limit, --module-memory-limit, and --quiet, since a child's
// progress goes to its parent. Parsed again, they give the same RunOptions
// but for quiet (tests/host/cli/forwarded_options_test.cpp holds every option
// to that).
std::vector<std::string> ForwardedRunOptions(const RunOptions& run);
// --quality, --crf, --preset, --chroma, --pipe-format as given.
std::vector<std::string> ForwardedVideoOptions(const VideoOptions& video);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_FORWARDED_OPTIONS_H
