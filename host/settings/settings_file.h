// Reading the settings file that the host hands to the module, and the
// diagnosis of what the module will make of it.
//
// The module reads only a regular file, and only its first
// kIniFileReadBound bytes (ini/ini_file.h); anything else gives every key
// its default without a word. For the host such a path is a mistake to
// report: a missing file, a folder, a FIFO or device, or a file that cannot
// be opened or read is a SettingsFileError. The bytes are loaded with the
// module's own loader, so the diagnosis sees exactly what the module will.
#ifndef MORVANE_HOST_SETTINGS_SETTINGS_FILE_H
#define MORVANE_HOST_SETTINGS_SETTINGS_FILE_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings/settings_diagnosis.h"

namespace morvane::host {

enum class SettingsFileProblem {
    kMissing,     // nothing at the path
    kFolder,      // a folder
    kNotAFile,    // a FIFO, a device or a socket
    kUnreadable,  // a regular file that cannot be opened or read
};

// what() is the cause alone, without the file's name.
class SettingsFileError : public std::runtime_error {
  public:
    SettingsFileError(SettingsFileProblem problem, const std::string& cause)
        : std::runtime_error(cause), problem_(problem) {}
    SettingsFileProblem problem() const { return problem_; }

  private:
    SettingsFileProblem problem_;
};

// The diagnosis of the file's bytes as the module reads them, with a
// warning of its own when the file is longer than the part that is read.
// Throws SettingsFileError.
SettingsDiagnosis CheckSettingsFile(const std::filesystem::path& file);

// The warnings as the lines the host prints, "morvane: SUBJECT: line N:
// text", where the subject names the file.
std::vector<std::string> SettingsWarningLines(std::string_view subject,
                                              const SettingsDiagnosis& diagnosis);

}  // namespace morvane::host

#endif  // MORVANE_HOST_SETTINGS_SETTINGS_FILE_H
