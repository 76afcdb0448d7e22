// A settings file to start from: the module's section with every key at
// its default, each with a comment saying what it does.
#ifndef MORVANE_HOST_SETTINGS_SETTINGS_TEMPLATE_H
#define MORVANE_HOST_SETTINGS_SETTINGS_TEMPLATE_H

#include <array>
#include <cstdint>
#include <string>

#include "host/settings/settings_keys.h"

namespace morvane::host {

// The file's text: LF line ends, ';' comments, values as
// FormatSettingsValue writes them, so that the module reads back exactly
// the defaults and the settings check finds nothing to say.
std::string NewSettingsText();

// The same file with other values (in the order of kSettingsKeys), which
// the module reads back exactly: the web page's settings download.
std::string SettingsText(const std::array<std::uint32_t, kSettingsKeyCount>& values);

}  // namespace morvane::host

#endif  // MORVANE_HOST_SETTINGS_SETTINGS_TEMPLATE_H
