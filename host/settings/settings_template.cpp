/*
 * Builds the starting settings text in one string: a fixed comment block and the section header,
 * then a comment and a key line for each setting. One index serves both kSettingsKeys and
 * kSettingsKeyTexts, whose matching order settings_keys.h asserts at compile time.
 */
#include "host/settings/settings_template.h"

#include "host/settings/settings_keys.h"

namespace morvane::host {

std::string NewSettingsText() {
    std::string text =
        "; Settings of the Morvane visualisation module, read from the section below\n"
        "; of the file the host hands it (for morvane, the file given with\n"
        "; --settings; for a Windows player, the player's own INI file). The module\n"
        "; never writes the file. Every key below holds its default; a key that is\n"
        "; left out takes its default too.\n"
        "; Numbers are decimal, or hexadecimal after a lower-case 0x. Colours are\n"
        "; 0xAARRGGBB: AA is the alpha, which only transparent output keeps (80 is\n"
        "; half, FF opaque). A line starting with ';' is a comment.\n"
        "[" MORVANE_SETTINGS_SECTION "]\n";
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        // The meaning must stay free of line breaks: a second line would lack the ';'.
        text += "; " + std::string(kSettingsKeyTexts[i].meaning) + "\n";
        text += std::string(kSettingsKeys[i].name) + "=" +
                FormatSettingsValue(i, kSettingsKeys[i].defaultValue) + "\n";
    }
    return text;
}

}  // namespace morvane::host
