// The name of a short list that a mistyped word most likely meant.
#ifndef MORVANE_HOST_SETTINGS_NEAREST_NAME_H
#define MORVANE_HOST_SETTINGS_NEAREST_NAME_H

#include <cstddef>
#include <span>
#include <string_view>

namespace morvane::host {

// Two edits (a letter added, dropped or changed) still read as a slip of
// the keyboard ("StretchBall" for "StrechBall"); more read as another word.
inline constexpr std::size_t kMaxNameEdits = 2;

// The edits (a letter added, dropped or changed, two neighbours swapped)
// that turn a into b, ASCII letters compared without regard to case.
std::size_t NameEdits(std::string_view a, std::string_view b);

// The candidate fewest edits away from `word`, if it is at most `maxEdits`
// away (the first of equally near ones); empty otherwise.
std::string_view NearestName(std::string_view word, std::span<const std::string_view> candidates,
                             std::size_t maxEdits = kMaxNameEdits);

}  // namespace morvane::host

#endif  // MORVANE_HOST_SETTINGS_NEAREST_NAME_H
