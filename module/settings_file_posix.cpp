// The settings as the module reads them where the system has no profile
// reader: the file loaded once per OpenSettings, read by the module's INI
// reader.
#include "module/settings_file.h"

#include "ini/ini_file.h"
#include "ini/ini_reader.h"

namespace morvane {
namespace {

// The file is loaded into this bounded buffer, which lives in
// zero-initialised storage (untouched pages cost nothing) rather than on
// the host's stack. OpenSettings calls never overlap, so one buffer serves
// them all.
std::byte fileBuffer[kIniFileReadBound];

}  // namespace

SettingsFile::SettingsFile(const char* path) : text_(LoadIniFile(path, fileBuffer)) {}

std::uint32_t SettingsFile::Read(std::string_view key, std::uint32_t defaultValue) const {
    return ReadIniUnsigned(text_, kSettingsSection, key, defaultValue);
}

}  // namespace morvane
