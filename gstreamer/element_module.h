// The module an element draws with: loaded in a process of its own
// (host/isolation/module_process.h) and set up as the host sets it up,
// Initialize and then OpenSettings with the settings file, or with the
// empty path, which names none, so that every setting takes its default.
//
// The settings file is watched as `morvane play` watches it
// (host/player/settings_reload.h): once a frame the element asks, and when
// the file has changed, or the element's settings property names another
// file, the module reads it again. A file the module could not read keeps
// the settings it has, and says so.
//
// Every member is called from the element's module thread
// (gstreamer/module_thread.h).
#ifndef MORVANE_GSTREAMER_ELEMENT_MODULE_H
#define MORVANE_GSTREAMER_ELEMENT_MODULE_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/isolation/module_process.h"
#include "host/player/settings_reload.h"

namespace morvane::gstreamer {

class ElementModule {
  public:
    // Checks the settings file first, as the host does: a file the module
    // could not read would quietly give another picture. Throws
    // SettingsFileError for it; ModuleError, ModuleFault and
    // ChildProcessError as ModuleProcess does.
    ElementModule(const std::filesystem::path& module,
                  const std::optional<std::filesystem::path>& settings,
                  const host::ModuleProcessOptions& options);

    host::ModuleProcess& process() { return process_; }
    // The settings file's warnings at the start, one line each.
    const std::vector<std::string>& startWarnings() const { return startWarnings_; }

    // Once a frame, with the settings file the element names now: reads it
    // again when it changed or is another one. Returns the lines to tell
    // the user. Throws ModuleFault.
    std::vector<std::string> Poll(const std::optional<std::filesystem::path>& settings);

    // The end of a run that went well: SaveSettings, then the module is
    // unloaded and its process ends. Throws ModuleFault.
    void Finish();

  private:
    void Open(const std::optional<std::filesystem::path>& settings);

    std::vector<std::string> startWarnings_;  // first: the file is checked before the module starts
    host::ModuleProcess process_;
    std::optional<std::filesystem::path> settings_;
    std::optional<host::SettingsReload> reload_;
};

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_ELEMENT_MODULE_H
