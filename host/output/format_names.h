// Naming file formats in help texts and messages: an output's extension as
// the format tables spell it, lists of alternatives, and the refusal of an
// extension no table has.
#ifndef MORVANE_HOST_OUTPUT_FORMAT_NAMES_H
#define MORVANE_HOST_OUTPUT_FORMAT_NAMES_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::host {

// ".mp4" for "Song.MP4", "" for a name without an extension.
std::string LowerExtension(const std::filesystem::path& file);

// The items with separator between them, and last before the last one:
// Join({"a", "b", "c"}, ", ", " or ") is "a, b or c".
std::string Join(const std::vector<std::string>& items, std::string_view separator,
                 std::string_view last);

// "a", "a or b", "a, b or c".
inline std::string JoinAlternatives(const std::vector<std::string>& names) {
    return Join(names, ", ", " or ");
}

// "cannot write '.jpg' files; images are written as .png (PNG)", or for a
// name without an extension "no file extension; images are written as ...".
// kind is the plural the formats are ("images"), formats their list.
std::string RefuseExtension(const std::filesystem::path& file, std::string_view kind,
                            const std::string& formats);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_FORMAT_NAMES_H
