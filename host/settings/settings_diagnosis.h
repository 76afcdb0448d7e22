// Checking a settings file's text the way the module reads it.
//
// The module never complains: a key it does not know, a value that is not
// a number or a missing section all quietly give some value (a default, or
// the number that the start of the text reads as). The diagnosis walks the
// same lines with the same reader (ini/) and says, one warning each, where
// what is written and what the module will use part ways:
//
//   - no [Morvane] section: every key takes its default (a section whose
//     name is a slip away, such as [Morvan], is pointed out);
//   - a key in the section that is not one of the five (the nearest key is
//     suggested: "StretchBall" gets "StrechBall", the module's own
//     spelling);
//   - a value that is empty, is not a number ("#FF0000", a quoted value
//     followed by a comment), has text after its number ("450px"), stands
//     for more than 32 bits, or runs past the 29 characters that are read,
//     with the value the module will use instead;
//   - a key given twice (only the first counts), a second [Morvane] section
//     (only the first is read), one of the keys before any section header
//     (ignored), a line in the section that is not a key line (no '='), a
//     '[' line without ']' (no header).
//
// A negative value is read without its sign, as 32 bits (-1 is
// 0xFFFFFFFF), and one beyond -2^31 does not fit; a colour written with six
// hex digits (0xFF00FF) has alpha 00, invisible over a transparent
// background, and gets the eight-digit form meant.
//
// Of each kind of mistake the first kMaxWarningsPerKind are kept, and the
// rest counted: a file of a million bad lines is not a million lines of
// warnings.
//
// A ';' after a number starts a comment and is fine ("450 ; bigger"): the
// module stops reading at the first character that is not a digit. Lines starting
// with '#' are not comments to the reader, but one without '=' is ignored
// all the same, as its writer meant, and draws no warning.
#ifndef MORVANE_HOST_SETTINGS_SETTINGS_DIAGNOSIS_H
#define MORVANE_HOST_SETTINGS_SETTINGS_DIAGNOSIS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings/settings_keys.h"

namespace morvane::host {

struct SettingsValue {
    std::uint32_t value = 0;  // what the module reads
    std::size_t line = 0;     // the line it comes from; 0 when it is the key's default
};

// The kinds of mistake, each counted on its own.
enum class SettingsMistake {
    kFile,  // about the file as a whole
    kUnknownKey,
    kValue,  // a value the module reads otherwise than written
    kRepeatedKey,
    kSecondSection,
    kBeforeSection,  // one of the keys before any section header
    kNotAKeyLine,
    kNotAHeader,
};
inline constexpr std::size_t kSettingsMistakeKinds = 8;

// Warnings kept of each kind: a screenful.
inline constexpr std::size_t kMaxWarningsPerKind = 20;

struct SettingsWarning {
    std::size_t line = 0;  // 0: about the file as a whole
    std::string text;      // one line, without the file's name
    SettingsMistake kind = SettingsMistake::kFile;
    // The same place and words, whatever kind they were counted as.
    bool operator==(const SettingsWarning& other) const {
        return line == other.line && text == other.text;
    }
};

struct SettingsDiagnosis {
    std::array<SettingsValue, kSettingsKeyCount> values{};  // in the order of kSettingsKeys
    std::vector<SettingsWarning> warnings;                  // the file's first, then by line
    // Of each kind (by SettingsMistake), the warnings past the first
    // kMaxWarningsPerKind, counted and not kept.
    std::array<std::size_t, kSettingsMistakeKinds> unshown{};
};

// "lines that are not key lines", for the count of the unshown ones.
std::string_view DescribeMistakes(SettingsMistake kind);

// `file` is the file's bytes as the module reads them.
SettingsDiagnosis DiagnoseSettings(std::span<const std::byte> file);

}  // namespace morvane::host

#endif  // MORVANE_HOST_SETTINGS_SETTINGS_DIAGNOSIS_H
