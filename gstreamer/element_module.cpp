#include "gstreamer/element_module.h"

#include "host/settings/settings_file.h"

namespace morvane::gstreamer {
namespace {

// The settings file's warnings as the host prints them; throws
// SettingsFileError for a file the module could not read.
std::vector<std::string> CheckedSettings(const std::optional<std::filesystem::path>& settings) {
    if (!settings) {
        return {};
    }
    return host::SettingsWarningLines(settings->string(), host::CheckSettingsFile(*settings));
}

}  // namespace

ElementModule::ElementModule(const std::filesystem::path& module,
                             const std::optional<std::filesystem::path>& settings,
                             const host::ModuleProcessOptions& options)
    : startWarnings_(CheckedSettings(settings)), process_(module, options) {
    process_.Initialize();
    Open(settings);
}

std::vector<std::string> ElementModule::Poll(const std::optional<std::filesystem::path>& settings) {
    if (settings != settings_) {
        try {
            std::vector<std::string> lines = CheckedSettings(settings);
            Open(settings);
            return lines;
        } catch (const host::SettingsFileError& error) {
            return {"morvane: " + settings->string() + ": " + error.what() +
                    "; keeping the settings read before"};
        }
    }
    if (!reload_) {
        return {};
    }
    host::SettingsReload::Outcome outcome = reload_->Poll();
    if (outcome.reopen) {
        process_.OpenSettings(settings_->native());
    }
    return std::move(outcome.lines);
}

void ElementModule::Finish() {
    process_.SaveSettings();
    process_.Close();
}

void ElementModule::Open(const std::optional<std::filesystem::path>& settings) {
    // The watch takes the file as it is now as the one read, so it starts
    // before the module reads it: a change in between is seen next frame.
    reload_.reset();
    if (settings) {
        reload_.emplace(*settings);
    }
    settings_ = settings;
    process_.OpenSettings(settings ? settings->native() : std::string());
}

}  // namespace morvane::gstreamer
