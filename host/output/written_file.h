// The first question of every completeness check (mp4_boxes.h,
// matroska_elements.h): is there a file to check at all?
#ifndef MORVANE_HOST_OUTPUT_WRITTEN_FILE_H
#define MORVANE_HOST_OUTPUT_WRITTEN_FILE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace morvane::host {

struct WrittenFileSize {
    std::uintmax_t bytes = 0;
    std::string problem;  // empty when the file can be checked
};

// The size of a file the encoder wrote, or why it cannot be checked: it
// cannot be read, or it is empty.
inline WrittenFileSize SizeOfWrittenFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error) {
        return {0, "cannot read the written file: " + error.message()};
    }
    if (bytes == 0) {
        return {0, "the written file is empty"};
    }
    return {bytes, {}};
}

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_WRITTEN_FILE_H
