// What the host says about each of the module's five settings: how a value
// is best written and what it does. The keys, their order and their
// defaults are the contract's (abi/module_settings.h).
#ifndef MORVANE_HOST_SETTINGS_SETTINGS_KEYS_H
#define MORVANE_HOST_SETTINGS_SETTINGS_KEYS_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "abi/module_settings.h"

namespace morvane::host {

inline constexpr std::size_t kSettingsKeyCount = std::size(kSettingsKeys);

enum class SettingsValueForm {
    kColour,  // a 32-bit pixel value, best read in hexadecimal (0xAARRGGBB)
    kNumber,  // a plain count, in decimal
};

struct SettingsKeyText {
    std::string_view name;
    SettingsValueForm form;
    std::string_view meaning;  // one line, for a commented settings file
};

inline constexpr SettingsKeyText kSettingsKeyTexts[] = {
    {MORVANE_KEY_BALL_COLOUR, SettingsValueForm::kColour, "colour of the ball's lattice lines"},
    {MORVANE_KEY_LEFT_COLOUR, SettingsValueForm::kColour,
     "colour of the curve of the first (left) channel"},
    {MORVANE_KEY_RIGHT_COLOUR, SettingsValueForm::kColour,
     "colour of the curve of the second (right) channel"},
    {MORVANE_KEY_DRAW_RATIO, SettingsValueForm::kNumber,
     "size of the drawing (450: about 43% of the frame height with music); 0: a dot"},
    {MORVANE_KEY_STRECH_BALL, SettingsValueForm::kNumber,
     "not 0: the drawing swells 1.1 to 6.4 times with the music; 0: fixed size"},
};

constexpr bool KeyTextsFollowTheContract() {
    if (std::size(kSettingsKeyTexts) != kSettingsKeyCount) {
        return false;
    }
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        if (kSettingsKeyTexts[i].name != std::string_view(kSettingsKeys[i].name)) {
            return false;
        }
    }
    return true;
}
static_assert(KeyTextsFollowTheContract(), "one text per settings key, in the contract's order");

// The value as a settings file would best hold it, and as the module reads
// it back: "0x80505050" for a colour, "450" for a number.
std::string FormatSettingsValue(std::size_t key, std::uint32_t value);

}  // namespace morvane::host

#endif  // MORVANE_HOST_SETTINGS_SETTINGS_KEYS_H
