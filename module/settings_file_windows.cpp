// The settings as Windows reads them: the system's own profile reader,
// which opens the file on every read.
#include "module/settings_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace morvane {

SettingsFile::SettingsFile(const char* path) : path_(path) {}

std::uint32_t SettingsFile::Read(std::string_view key, std::uint32_t defaultValue) const {
    // The default travels as an INT and the result comes back as a UINT:
    // the same 32 bits either way.
    return GetPrivateProfileIntA(kSettingsSection, key.data(), static_cast<INT>(defaultValue),
                                 path_);
}

}  // namespace morvane
