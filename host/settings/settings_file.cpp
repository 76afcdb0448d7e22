/*
 * Turns a path into a diagnosis, or into an error where the module would silently fall back on
 * defaults. CheckSettingsFile has CheckReadable rule out unusable paths, loads the bytes with the
 * module's loader and passes them to DiagnoseSettings. SettingsWarningLines then makes printable
 * lines of the result, including the counts of warnings that were not kept.
 */
#include "host/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "ini/ini_file.h"

namespace morvane::host {
namespace {

// Fills the gap in "is ..., not a settings file"; folders and regular files have been dealt with
// before it is called.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// Why the module would read nothing of the file; nothing when it reads it.
void CheckReadable(const std::filesystem::path& file, struct stat& status) {
    // stat follows symbolic links, so a link to a regular file is accepted and a dangling one
    // counts as missing. The caller uses the status again for the file's size.
    if (stat(file.c_str(), &status) != 0) {
        // ENOTDIR means that a part of the path is not a folder, as in "notes.txt/a.ini", so
        // nothing can exist there either.
        if (errno == ENOENT || errno == ENOTDIR) {
            throw SettingsFileError(SettingsFileProblem::kMissing, "no such settings file");
        }
        throw SettingsFileError(SettingsFileProblem::kUnreadable, std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw SettingsFileError(SettingsFileProblem::kFolder, "is a folder, not a settings file");
    }
    if (!S_ISREG(status.st_mode)) {
        throw SettingsFileError(SettingsFileProblem::kNotAFile,
                                "is " + KindOf(status.st_mode) +
                                    ", not a settings file (the module reads only regular files)");
    }
    // Non-blocking, as the module opens it: the path may have become a
    // FIFO since the stat.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw SettingsFileError(SettingsFileProblem::kUnreadable, std::strerror(errno));
    }
    // Opened only to learn the cause of a failure; the loader is given the path, not this
    // descriptor.
    close(fd);
}

}  // namespace

SettingsDiagnosis CheckSettingsFile(const std::filesystem::path& file) {
    struct stat status = {};
    CheckReadable(file, status);
    // The span below owns no storage, so the buffer has to live until the diagnosis is made.
    std::vector<std::byte> buffer(kIniFileReadBound);
    const std::span<const std::byte> bytes = LoadIniFile(file.c_str(), buffer);
    // No bytes from a file that has a size means the read failed. A file of size 0 goes on and
    // gets the warning about the missing section.
    if (bytes.empty() && status.st_size > 0) {
        throw SettingsFileError(SettingsFileProblem::kUnreadable, "cannot be read");
    }
    SettingsDiagnosis diagnosis = DiagnoseSettings(bytes);
    // A file of exactly the bound is read whole and gets no warning. Inserting at the front puts
    // this one ahead of a missing section, which the cut may explain.
    if (static_cast<std::uintmax_t>(status.st_size) > kIniFileReadBound) {
        diagnosis.warnings.insert(
            diagnosis.warnings.begin(),
            SettingsWarning{0, "only the first " + std::to_string(kIniFileReadBound) + " of its " +
                                   std::to_string(status.st_size) +
                                   " bytes are read; keys further on take their defaults"});
    }
    return diagnosis;
}

std::vector<std::string> SettingsWarningLines(std::string_view subject,
                                              const SettingsDiagnosis& diagnosis) {
    std::vector<std::string> lines;
    for (const SettingsWarning& warning : diagnosis.warnings) {
        std::string line = "morvane: " + std::string(subject) + ": ";
        if (warning.line != 0) {
            line += "line " + std::to_string(warning.line) + ": ";
        }
        lines.push_back(line + warning.text);
    }
    // The counts follow all the kept warnings: 25 unknown keys give 20 lines above and "5 more
    // warnings not shown: unknown keys" here.
    for (std::size_t kind = 0; kind < kSettingsMistakeKinds; ++kind) {
        if (const std::size_t more = diagnosis.unshown[kind]; more > 0) {
            // Named by its kind: the line before it may be of another.
            lines.push_back("morvane: " + std::string(subject) + ": " + std::to_string(more) +
                            (more == 1 ? " more warning" : " more warnings") + " not shown: " +
                            std::string(DescribeMistakes(static_cast<SettingsMistake>(kind))));
        }
    }
    return lines;
}

}  // namespace morvane::host
