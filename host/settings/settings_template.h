// A settings file to start from: the module's section with every key at
// its default, each with a comment saying what it does.
#ifndef MORVANE_HOST_SETTINGS_SETTINGS_TEMPLATE_H
#define MORVANE_HOST_SETTINGS_SETTINGS_TEMPLATE_H

#include <string>

namespace morvane::host {

// The file's text: LF line ends, ';' comments, values as
// FormatSettingsValue writes them, so that the module reads back exactly
// the defaults and the settings check finds nothing to say.
std::string NewSettingsText();

}  // namespace morvane::host

#endif  // MORVANE_HOST_SETTINGS_SETTINGS_TEMPLATE_H
