// The host's INI file as OpenSettings reads it, one reader per platform in a
// file of its own; the build compiles the one of its platform:
//
//   settings_file_windows.cpp  the system's GetPrivateProfileIntA, which
//                              opens the file on every read
//   settings_file_posix.cpp    the file read once into a bounded buffer and
//                              read by the module's INI reader
//                              (ini/ini_reader.h), which reads the same text
//                              the same way
//   settings_file_wasm.cpp     the INI text the web page wrote into the
//                              module's memory, read by the same reader; a
//                              page has no settings file
#ifndef MORVANE_MODULE_SETTINGS_FILE_H
#define MORVANE_MODULE_SETTINGS_FILE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "abi/module_settings.h"

namespace morvane {

// The INI section of the module's keys, for the platforms' readers.
inline constexpr char kSettingsSection[] = MORVANE_SETTINGS_SECTION;

class SettingsFile {
  public:
    // `path` is the INI path the host gave OpenSettings; it must stay valid
    // while the object lives.
    explicit SettingsFile(const char* path);

    // The key's value in section [Morvane] as an unsigned 32-bit integer,
    // or defaultValue when the file, the section or the key is missing.
    // `key` is one of the names of abi/module_settings.h: its length is
    // known where it is named, and a null follows it, as the system's
    // reader needs.
    std::uint32_t Read(std::string_view key, std::uint32_t defaultValue) const;

  private:
    // What the platform's reader reads: the path, which the system's reader
    // opens on every read (Windows), or the INI text, which the module's
    // own reader reads (elsewhere). Each platform uses one of the two.
    [[maybe_unused]] const char* path_ = nullptr;
    [[maybe_unused]] std::span<const std::byte> text_;
};

}  // namespace morvane

#endif  // MORVANE_MODULE_SETTINGS_FILE_H
