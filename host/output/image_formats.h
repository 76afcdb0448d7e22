// The still images morvane writes (snapshot, frames, the demo's still):
// one row per format, with its writer. The --help texts and the refusal of
// an unknown extension are read from the rows, so a format is one row.
#ifndef MORVANE_HOST_OUTPUT_IMAGE_FORMATS_H
#define MORVANE_HOST_OUTPUT_IMAGE_FORMATS_H

#include <filesystem>
#include <string>
#include <string_view>

#include "host/frame/frame_canvas.h"
#include "host/output/png_writer.h"

namespace morvane::host {

struct ImageFormat {
    std::string_view extension{};  // lower case, with its dot
    std::string_view name{};       // in help and messages
    // Writes the canvas to file (an AtomicOutputFile's temporary file);
    // throws OutputError naming reportAs.
    void (*write)(const FrameCanvas& canvas, const std::filesystem::path& file,
                  const std::filesystem::path& reportAs) = nullptr;
};

inline constexpr ImageFormat kPngFormat{.extension = ".png", .name = "PNG", .write = WritePng};

// By the output's extension, in any case; or null with *refusal set to a
// message that names the formats offered.
const ImageFormat* ChooseImage(const std::filesystem::path& output, std::string* refusal);

// For --help and messages: ".png (PNG)" for one format, and for all.
std::string DescribeImageFormat(const ImageFormat& format);
std::string DescribeImageFormats();

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_IMAGE_FORMATS_H
