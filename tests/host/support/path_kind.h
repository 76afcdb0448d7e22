// Putting something other than a regular file at a path, for the tests of
// what refuses one.
#ifndef MORVANE_TESTS_HOST_SUPPORT_PATH_KIND_H
#define MORVANE_TESTS_HOST_SUPPORT_PATH_KIND_H

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace morvane::testing {

enum class PathKind { kNothing, kFolder, kFifo };

// Makes an empty folder or a FIFO at the path (kNothing leaves it free);
// false when that fails.
inline bool MakePathOfKind(const std::filesystem::path& path, PathKind kind) {
    std::error_code error;
    switch (kind) {
        case PathKind::kNothing:
            return !std::filesystem::exists(path, error);
        case PathKind::kFolder:
            return std::filesystem::create_directory(path, error);
        case PathKind::kFifo:
            return mkfifo(path.c_str(), 0600) == 0;
    }
    return false;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_PATH_KIND_H
