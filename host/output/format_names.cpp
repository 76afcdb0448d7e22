/*
 * Builds the wording for file formats: lower-cased extensions for lookup, joined lists and the
 * refusal sentence.
 */
#include "host/output/format_names.h"

#include <algorithm>
#include <cctype>

namespace morvane::host {

std::string LowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // std::tolower is undefined for negative values other than EOF, which a non-ASCII byte in a
    // signed char would be, so the lambda takes unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string Join(const std::vector<std::string>& items, std::string_view separator,
                 std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // Two items get only last: at i = 1, i + 1 equals the size, giving "a or b".
            text += i + 1 == items.size() ? last : separator;
        }
        text += items[i];
    }
    return text;
}

std::string RefuseExtension(const std::filesystem::path& file, std::string_view kind,
                            const std::string& formats) {
    // Quoted in the spelling given, not lower-cased.
    const std::string extension = file.extension().string();
    const std::string what =
        extension.empty() ? "no file extension" : "cannot write '" + extension + "' files";
    return what + "; " + std::string(kind) + " are written as " + formats;
}

}  // namespace morvane::host
