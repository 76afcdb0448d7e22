// The note at the end of a render whose video keeps one colour for each
// 2x2 pixels (4:2:0) while the settings draw one-pixel lines in colour: such
// lines share their colour with the background beside them and come out
// pale, which nothing else would tell the user.
#ifndef MORVANE_HOST_RUN_COLOUR_NOTE_H
#define MORVANE_HOST_RUN_COLOUR_NOTE_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/output/video_encoder.h"
#include "host/run/run_options.h"

namespace morvane::host {

// Whether any of the module's three colours (ball, left, right) is not a
// grey, and shows: with transparent video, a colour of alpha 0 hides its
// lines.
bool DrawsColour(const std::array<std::uint32_t, 3>& colours, bool transparent);

// The note for a video, "4:2:0 video keeps ...", or empty: for 4:4:4, for
// a pixel scale that gives each colour sample a drawn pixel of its own,
// and for settings that draw no colour.
std::string ColourNote(const RunOptions& run, const VideoSettings& video,
                       const VideoChoice& choice);

// Prints the note for `output`, "morvane: song.mp4: note: ...", unless the
// run is quiet.
void PrintColourNote(const std::filesystem::path& output, const RunOptions& run,
                     const VideoSettings& video, const VideoChoice& choice);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_COLOUR_NOTE_H
