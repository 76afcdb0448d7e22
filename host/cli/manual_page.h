// The manual page morvane(1), made from the command line's own definition:
// every visible command, argument and option with its help text, value
// type, allowed values and default, so that the page always documents
// exactly what the program accepts. What the command line cannot say
// (exit statuses, environment, files) comes in as extra sections.
#ifndef MORVANE_HOST_CLI_MANUAL_PAGE_H
#define MORVANE_HOST_CLI_MANUAL_PAGE_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace morvane::host {

// A section after the commands: a paragraph, then tagged entries.
struct ManualSection {
    struct Entry {
        std::string tag;
        std::string text;
    };
    std::string title;  // "EXIT STATUS"
    std::string text;   // may be empty
    std::vector<Entry> entries;
};

// The page in roff (man macros). version is the program's version;
// description holds paragraphs after the program's own one-line summary;
// sections follow the commands.
std::string ManualPage(const CLI::App& app, const std::string& version,
                       const std::vector<std::string>& description,
                       const std::vector<ManualSection>& sections);

// Text made safe for roff: backslashes and hyphens escaped, a leading
// control character neutralised.
std::string RoffText(const std::string& text);

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_MANUAL_PAGE_H
