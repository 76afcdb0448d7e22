/*
 * Tries a unique completion of the word first and falls back to edit distance.
 */
#include "host/cli/command_suggestion.h"

#include "host/settings/nearest_name.h"

#include <algorithm>

namespace morvane::host {

std::string SuggestedCommand(std::string_view word, const std::vector<std::string>& names) {
    if (word.empty()) {
        return {};
    }
    const auto startsWithWord = [word](const std::string& name) {
        return name.size() > word.size() && name.compare(0, word.size(), word) == 0;
    };
    // With the names snapshot and settings, "sn" picks snapshot, while "s" fits both and goes on
    // to the nearest-name search.
    if (std::count_if(names.begin(), names.end(), startsWithWord) == 1) {
        return *std::find_if(names.begin(), names.end(), startsWithWord);
    }
    const std::vector<std::string_view> views(names.begin(), names.end());
    const std::size_t maxEdits = word.size() < 4 ? 1 : kMaxNameEdits;
    return std::string(NearestName(word, views, maxEdits));
}

}  // namespace morvane::host
