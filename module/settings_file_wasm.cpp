// The settings in a web page, which has no settings file: the page writes
// the INI text into MorvaneSettingsText, which morvane.wasm exports under
// its own name, and then calls OpenSettings. The text is read through the
// same reader as the native module's file; the path argument names nothing
// and is not read.
#include "module/settings_file.h"

#include <algorithm>

#include "ini/ini_file.h"
#include "ini/ini_reader.h"

namespace morvane {

// The page sets `size` last; a size past the buffer reads as the buffer's
// end, as a longer file does natively.
struct MorvaneSettingsTextRecord {
    std::uint32_t size;
    std::byte bytes[kIniFileReadBound];
};
static_assert(offsetof(MorvaneSettingsTextRecord, bytes) == 4, "the page writes the text at 4");

}  // namespace morvane

extern "C" {
morvane::MorvaneSettingsTextRecord MorvaneSettingsText;
}

namespace morvane {

SettingsFile::SettingsFile(const char* /*path*/)
    : text_(MorvaneSettingsText.bytes,
            std::min<std::size_t>(MorvaneSettingsText.size, kIniFileReadBound)) {}

std::uint32_t SettingsFile::Read(std::string_view key, std::uint32_t defaultValue) const {
    return ReadIniUnsigned(text_, kSettingsSection, key, defaultValue);
}

}  // namespace morvane
