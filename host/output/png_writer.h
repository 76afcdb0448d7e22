// Writing a canvas as a PNG file (libspng).
//
// Opaque canvases become 8-bit RGB, canvases that keep alpha 8-bit RGBA
// (straight, not premultiplied: the module's colours are stored as drawn).
#ifndef MORVANE_HOST_OUTPUT_PNG_WRITER_H
#define MORVANE_HOST_OUTPUT_PNG_WRITER_H

#include <filesystem>

#include "host/frame/frame_canvas.h"

namespace morvane::host {

// Writes to file (normally an AtomicOutputFile's temporary file); failures
// throw OutputError naming reportAs.
void WritePng(const FrameCanvas& canvas, const std::filesystem::path& file,
              const std::filesystem::path& reportAs);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_PNG_WRITER_H
