// Text from outside the program (file names, a module's name, messages of
// libraries that quote them) made safe to print on a terminal line.
//
// A newline in a file name would split the one-line error report in two,
// and an ESC would reach the terminal raw and could move the cursor, erase
// the screen or retitle the window. So every byte that is not part of a
// printable UTF-8 character is written as an escape: \n, \r and \t by
// their letters, any other control character (C0, DEL, the C1 range
// U+0080..U+009F) and any byte of invalid UTF-8 as \xHH. Printable
// characters, spaces and non-ASCII letters pass unchanged; a backslash is
// kept as it is, so ordinary Windows-style names read as typed.
#ifndef MORVANE_HOST_OUTPUT_TERMINAL_TEXT_H
#define MORVANE_HOST_OUTPUT_TERMINAL_TEXT_H

#include <string>
#include <string_view>

namespace morvane::host {

std::string EscapeForTerminal(std::string_view text);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_TERMINAL_TEXT_H
