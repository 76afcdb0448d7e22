/*
 * Builds the text of a settings file in memory: a fixed comment block ending in the section
 * header, then two lines per key. Defaults take the same path as a caller's values, so the two
 * texts can differ only in the values.
 */
#include "host/settings/settings_template.h"

#include "host/settings/settings_keys.h"

namespace morvane::host {

std::string NewSettingsText() {
    std::array<std::uint32_t, kSettingsKeyCount> defaults{};
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        defaults[i] = kSettingsKeys[i].defaultValue;
    }
    return SettingsText(defaults);
}

std::string SettingsText(const std::array<std::uint32_t, kSettingsKeyCount>& values) {
    std::string text =
        "; Settings of the Morvane visualisation module, read from the section below\n"
        "; of the file the host hands it (for morvane, the file given with\n"
        "; --settings; for a Windows player, the player's own INI file). The module\n"
        "; never writes the file. A key that is left out takes its default.\n"
        "; Numbers are decimal, or hexadecimal after a lower-case 0x. Colours are\n"
        "; 0xAARRGGBB: AA is the alpha, which only transparent output keeps (80 is\n"
        "; half, FF opaque). A line starting with ';' is a comment.\n"
        "[" MORVANE_SETTINGS_SECTION "]\n";
    // One index picks the meaning, the name, the form and the value; this holds because
    // settings_keys.h asserts at compile time that both tables share one order.
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        text += "; " + std::string(kSettingsKeyTexts[i].meaning) + "\n";
        text += std::string(kSettingsKeys[i].name) + "=" + FormatSettingsValue(i, values[i]) + "\n";
    }
    return text;
}

}  // namespace morvane::host
