/*
 * Turns a change seen by the watch into warning lines and a request to reopen.
 */
#include "host/player/settings_reload.h"

#include "host/settings/settings_file.h"

namespace morvane::host {

SettingsReload::Outcome SettingsReload::Poll() {
    Outcome outcome;
    if (!watch_.Changed()) {
        return outcome;
    }
    const std::string subject = file().string();
    try {
        // A throw here skips the next line, so reopen stays false and the module is not sent to a
        // file that failed the check.
        outcome.lines = SettingsWarningLines(subject, CheckSettingsFile(file()));
        outcome.reopen = true;
    } catch (const SettingsFileError& error) {
        if (error.problem() != SettingsFileProblem::kMissing) {
            outcome.lines.push_back("morvane: " + subject + ": " + error.what() +
                                    "; keeping the settings read before");
        }
    }
    return outcome;
}

}  // namespace morvane::host
