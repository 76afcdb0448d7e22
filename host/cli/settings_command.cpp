/*
 * Implements the settings command with its two subcommands. "check" has CheckSettings read a file
 * and prints the values found, each with its origin; "new" writes the template text to standard
 * output or to a file that must not exist yet. Parsing fills a shared path, and the subcommand's
 * callback then hands it to RunCheck or RunNew.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/cli/commands.h"
#include "host/output/output_error.h"
#include "host/run/run_setup.h"
#include "host/settings/settings_template.h"

namespace morvane::host {
namespace {

// Key and value are padded to this width before their comment.
constexpr std::size_t kValueColumn = 24;

// The five values as a settings file: itself a file that reads the same.
void RunCheck(const std::filesystem::path& file) {
    const SettingsDiagnosis diagnosis = CheckSettings(file);
    std::printf("[%s]\n", MORVANE_SETTINGS_SECTION);
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        const SettingsValue& value = diagnosis.values[i];
        std::string line =
            std::string(kSettingsKeys[i].name) + "=" + FormatSettingsValue(i, value.value);
        // At least one space always precedes the comment: a text of 10 characters is padded to 24,
        // but one of 30 becomes 31 rather than being cut.
        line.resize(std::max(line.size() + 1, kValueColumn), ' ');
        line += value.line == 0 ? "; the default" : "; line " + std::to_string(value.line);
        std::printf("%s\n", line.c_str());
    }
}

// Creates the file, never over anything that is there (O_EXCL refuses
// even a dangling symbolic link), and removes it again if the write fails.
void WriteNewFile(const std::filesystem::path& file, const std::string& text) {
    // The mode is narrowed by the process's umask, as for any newly created file.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) {
            throw OutputError(file,
                              "already exists; not overwritten (remove it first, or choose "
                              "another name)");
        }
        if (error == ENOENT) {
            throw OutputError(file, "its folder does not exist");
        }
        throw OutputError(file, std::string("cannot create it: ") + std::strerror(error));
    }
    std::size_t written = 0;
    int error = 0;
    // write may take only part of the text, so each turn continues from the count written so far.
    // An interrupted call changes neither variable and is tried again.
    while (written < text.size() && error == 0) {
        const ssize_t got = write(fd, text.data() + written, text.size() - written);
        if (got < 0 && errno != EINTR) {
            error = errno;
        } else if (got > 0) {
            written += static_cast<std::size_t>(got);
        }
    }
    // Some file systems report a failed write only on close, so its result counts too. An earlier
    // error is kept, being the first cause.
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        // Removes only a file made by this call, since O_EXCL let the open succeed only by
        // creating it.
        unlink(file.c_str());
        throw OutputError(file, std::string("cannot write it: ") + std::strerror(error));
    }
}

void RunNew(const std::filesystem::path& file) {
    const std::string text = NewSettingsText();
    if (file.empty()) {
        std::fputs(text.c_str(), stdout);
        return;
    }
    WriteNewFile(file, text);
}

}  // namespace

void AddSettingsCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "settings", "Check a settings file as the module will read it, or write a new one");
    // Exactly one of "check" and "new" must be given.
    command->require_subcommand(1);

    // Shared with the callback, which runs after this function has returned; a local path would be
    // gone by then.
    auto checked = std::make_shared<std::filesystem::path>();
    CLI::App* check = command->add_subcommand(
        "check",
        "Print the five values the module will use from FILE, and a warning for every mistake");
    check->add_option("FILE", *checked, "Settings file (INI)")->required();
    check->callback([checked] { RunCheck(*checked); });

    auto created = std::make_shared<std::filesystem::path>();
    CLI::App* create = command->add_subcommand(
        "new", "Write a commented settings file with the defaults (never over an existing file)");
    create->add_option("FILE", *created, "File to create (default: standard output)");
    create->callback([created] { RunNew(*created); });
}

}  // namespace morvane::host
