// Where the plugin finds what it runs, from its own place: GStreamer loads
// it from its plugin folder, or from a build folder by GST_PLUGIN_PATH.
//
//   - The module, when the element's module property names none: the file
//     MORVANE_MODULE names, else Morvane.svp beside the plugin (the layout
//     of a build folder), else in the installed module folder found from
//     the plugin's folder, as the host finds it from its own
//     (host/run/module_location.h).
//   - The program that runs the module in a process of its own
//     (host/isolation/module_runner.h): morvane-module-process beside the
//     plugin, else in the installed program folder found from the plugin's.
//
// Both installed places are recorded relative to the plugin folder, so a
// prefix moved as a whole keeps working.
#ifndef MORVANE_GSTREAMER_PLUGIN_LOCATION_H
#define MORVANE_GSTREAMER_PLUGIN_LOCATION_H

#include <filesystem>

namespace morvane::gstreamer {

inline constexpr const char* kModuleProcessProgramName = "morvane-module-process";

// The plugin's file, as GStreamer loaded it; called once when the plugin is
// loaded. Until then (or for an empty path) the places are the bare names.
void SetPluginFile(const std::filesystem::path& file);

// The module to load when the element names none.
std::filesystem::path DefaultModule();

// The program that runs the module.
std::filesystem::path ModuleProcessProgram();

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_PLUGIN_LOCATION_H
