#include "host/settings/settings_keys.h"

#include <cstdio>

namespace morvane::host {

std::string FormatSettingsValue(std::size_t key, std::uint32_t value) {
    char text[16];
    // The module reads a hexadecimal prefix only in lower case.
    std::snprintf(text, sizeof(text),
                  kSettingsKeyTexts[key].form == SettingsValueForm::kColour ? "0x%08X" : "%u",
                  static_cast<unsigned>(value));
    return text;
}

}  // namespace morvane::host
