// The nearest command to a mistyped word, for "did you mean" hints.
#ifndef MORVANE_HOST_CLI_COMMAND_SUGGESTION_H
#define MORVANE_HOST_CLI_COMMAND_SUGGESTION_H

#include <string>
#include <string_view>
#include <vector>

namespace morvane::host {

// The command the word most likely meant: the only name that starts with
// the word, or else the nearest name within two edits (one for words
// shorter than four letters, where two edits make another word), the first
// listed on a tie. Empty when no name is near.
std::string SuggestedCommand(std::string_view word, const std::vector<std::string>& names);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_COMMAND_SUGGESTION_H
