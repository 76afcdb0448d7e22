// The host's settings check on arbitrary bytes, against the module's own
// reader: every value is the one the module reads, a value that names its
// line names a key line of that key whose value reads as it, and every
// warning is one bounded line of printable text, the file's own first and
// the rest in the order of their lines.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

#include "host/settings/settings_diagnosis.h"
#include "ini/ini_lines.h"
#include "ini/ini_reader.h"

namespace {

// Quotes are cut at 40 units of at most 6 characters each, two per warning.
constexpr std::size_t kLongestWarning = 600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    const morvane::host::SettingsDiagnosis diagnosis = morvane::host::DiagnoseSettings(file);

    const morvane::IniText text = morvane::IniText::OfFile(file);
    std::map<std::size_t, morvane::IniLine> lines;
    morvane::IniLines walk(text);
    for (morvane::IniLine line; walk.Next(line);) {
        lines[line.number] = line;
    }

    for (std::size_t i = 0; i < morvane::host::kSettingsKeyCount; ++i) {
        const morvane::SettingsKey& key = morvane::kSettingsKeys[i];
        const morvane::host::SettingsValue& value = diagnosis.values[i];
        if (value.value !=
            morvane::ReadIniUnsigned(file, MORVANE_SETTINGS_SECTION, key.name, key.defaultValue)) {
            __builtin_trap();
        }
        if (value.line == 0) {
            continue;
        }
        const auto found = lines.find(value.line);
        if (found == lines.end() || found->second.kind != morvane::IniLineKind::kKey ||
            !morvane::IniNameEquals(text, found->second.name, key.name) ||
            found->second.value.empty() ||
            morvane::ParseIniNumber(text, found->second.value).value != value.value) {
            __builtin_trap();
        }
    }

    std::size_t lastLine = 0;
    for (const morvane::host::SettingsWarning& warning : diagnosis.warnings) {
        if (warning.line < lastLine || (warning.line != 0 && lines.count(warning.line) == 0) ||
            warning.text.empty() || warning.text.size() > kLongestWarning) {
            __builtin_trap();
        }
        lastLine = warning.line;
        for (const char c : warning.text) {
            if (c < ' ' || c > '~') {
                __builtin_trap();
            }
        }
    }
    return 0;
}
