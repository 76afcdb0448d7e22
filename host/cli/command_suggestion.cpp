#include "host/cli/command_suggestion.h"

#include <algorithm>

namespace morvane::host {

std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Optimal string alignment: Levenshtein plus the swap of two adjacent
    // letters, the commonest typing slip, as one edit. Three rows suffice.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string NearestName(std::string_view word, const std::vector<std::string>& names) {
    if (word.empty()) {
        return {};
    }
    const auto startsWithWord = [word](const std::string& name) {
        return name.size() > word.size() && name.compare(0, word.size(), word) == 0;
    };
    if (std::count_if(names.begin(), names.end(), startsWithWord) == 1) {
        return *std::find_if(names.begin(), names.end(), startsWithWord);
    }
    const std::size_t allowed = word.size() < 4 ? 1 : 2;
    std::string nearest;
    std::size_t nearestDistance = allowed + 1;
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(word, name);
        if (distance < nearestDistance) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace morvane::host
