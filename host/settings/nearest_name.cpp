#include "host/settings/nearest_name.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace morvane::host {
namespace {

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::size_t NameEdits(std::string_view a, std::string_view b) {
    // Optimal string alignment: Levenshtein's added, dropped and changed
    // letters plus the swap of two neighbours, the commonest typing slip,
    // each one edit. Row i of the table needs only rows i-1 and i-2.
    std::vector<std::size_t> twoBefore(b.size() + 1);
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(before.begin(), before.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = Fold(a[i - 1]) == Fold(b[j - 1]) ? 0 : 1;
            row[j] = std::min({before[j] + 1, row[j - 1] + 1, before[j - 1] + change});
            if (i > 1 && j > 1 && Fold(a[i - 1]) == Fold(b[j - 2]) &&
                Fold(a[i - 2]) == Fold(b[j - 1])) {
                row[j] = std::min(row[j], twoBefore[j - 2] + 1);
            }
        }
        std::swap(twoBefore, before);
        std::swap(before, row);
    }
    return before[b.size()];
}

std::string_view NearestName(std::string_view word, std::span<const std::string_view> candidates,
                             std::size_t maxEdits) {
    std::string_view nearest;
    std::size_t fewest = maxEdits + 1;
    for (const std::string_view candidate : candidates) {
        // Lengths that differ by more than the bound need more edits.
        const std::size_t gap = word.size() > candidate.size() ? word.size() - candidate.size()
                                                               : candidate.size() - word.size();
        if (gap > maxEdits) {
            continue;
        }
        const std::size_t edits = NameEdits(word, candidate);
        if (edits < fewest) {
            fewest = edits;
            nearest = candidate;
        }
    }
    return nearest;
}

}  // namespace morvane::host
