#include "host/process/shown_paths.h"

namespace morvane::host {
namespace {

bool ContinuesName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// The longest of paths that starts at text[at], bare or as a file: URL
// (as ffmpeg is handed its files), and ends at a boundary; `length` is set
// to what it takes of text.
const ShownPath* PathAt(std::string_view text, std::size_t at, std::span<const ShownPath> paths,
                        std::size_t* length) {
    constexpr std::string_view kScheme = "file:";
    const std::size_t from = text.substr(at).starts_with(kScheme) ? at + kScheme.size() : at;
    const ShownPath* found = nullptr;
    for (const ShownPath& path : paths) {
        const std::size_t end = from + path.path.size();
        if (path.path.empty() || end > text.size() ||
            text.compare(from, path.path.size(), path.path) != 0 ||
            (end < text.size() && ContinuesName(text[end]))) {
            continue;
        }
        if (found == nullptr || path.path.size() > found->path.size()) {
            found = &path;
            *length = end - at;
        }
    }
    return found;
}

}  // namespace

std::string WithShownPaths(std::string_view text, std::span<const ShownPath> paths) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        if (const ShownPath* path = PathAt(text, at, paths, &length)) {
            shown += path->shown;
            at += length;
        } else {
            shown += text[at];
            ++at;
        }
    }
    return shown;
}

}  // namespace morvane::host
