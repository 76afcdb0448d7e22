#include "host/output/image_formats.h"

#include <algorithm>
#include <vector>

#include "host/output/format_names.h"

namespace morvane::host {
namespace {

// Rows live in the header, where the commands that write one fixed format
// (the frame sequence, the demo's still) can name them.
constexpr const ImageFormat* kFormats[] = {&kPngFormat};

}  // namespace

const ImageFormat* ChooseImage(const std::filesystem::path& output, std::string* refusal) {
    const std::string extension = LowerExtension(output);
    for (const ImageFormat* format : kFormats) {
        if (format->extension == extension) {
            return format;
        }
    }
    *refusal = RefuseExtension(output, "images", DescribeImageFormats());
    return nullptr;
}

std::string DescribeImageFormat(const ImageFormat& format) {
    return std::string(format.extension) + " (" + std::string(format.name) + ")";
}

std::string DescribeImageFormats() {
    std::vector<std::string> names;
    for (const ImageFormat* format : kFormats) {
        names.push_back(DescribeImageFormat(*format));
    }
    return JoinAlternatives(names);
}

}  // namespace morvane::host
