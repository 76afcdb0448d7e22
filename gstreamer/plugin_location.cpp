#include "gstreamer/plugin_location.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "host/run/module_location.h"

namespace morvane::gstreamer {
namespace {

std::mutex folderMutex;
std::filesystem::path pluginFolder;

std::filesystem::path PluginFolder() {
    const std::lock_guard<std::mutex> lock(folderMutex);
    return pluginFolder;
}

// The first of places that exists, else the last, so that an error names
// where the file was expected.
std::filesystem::path FirstExisting(const std::vector<std::filesystem::path>& places) {
    for (const std::filesystem::path& place : places) {
        std::error_code error;
        if (std::filesystem::exists(place, error)) {
            return place;
        }
    }
    return places.back();
}

}  // namespace

void SetPluginFile(const std::filesystem::path& file) {
    const std::lock_guard<std::mutex> lock(folderMutex);
    // Its real place, as the host takes its own from /proc/self/exe: the
    // folder it lies in, whatever link or relative path it was loaded by.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
    pluginFolder = (error ? file : real).parent_path();
}

std::filesystem::path DefaultModule() {
    return host::ChooseDefaultModule(
        std::getenv(host::kModuleEnvironmentVariable),
        host::ModulePlaces(PluginFolder(), MORVANE_MODULE_FOLDER_FROM_PLUGIN));
}

std::filesystem::path ModuleProcessProgram() {
    const std::filesystem::path folder = PluginFolder();
    if (folder.empty()) {
        return kModuleProcessProgramName;
    }
    return FirstExisting({folder / kModuleProcessProgramName,
                          (folder / MORVANE_PROGRAM_FOLDER_FROM_PLUGIN / kModuleProcessProgramName)
                              .lexically_normal()});
}

}  // namespace morvane::gstreamer
