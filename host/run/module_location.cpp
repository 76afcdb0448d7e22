/*
 * Builds the list of places where the module may lie and picks one. ProgramFolder supplies the
 * folder, ModulePlaces turns it into candidate paths, and ChooseDefaultModule takes the
 * environment's file or the first candidate that exists.
 */
#include "host/run/module_location.h"

#include <system_error>

namespace morvane::host {

const char* InstalledModuleFolderFromProgram() {
    return MORVANE_MODULE_FOLDER_FROM_PROGRAM;
}

std::vector<std::filesystem::path> DefaultModulePlaces(const std::filesystem::path& programFolder) {
    return ModulePlaces(programFolder, InstalledModuleFolderFromProgram());
}

std::vector<std::filesystem::path> ModulePlaces(const std::filesystem::path& folder,
                                                const std::filesystem::path& installedFromFolder) {
    if (folder.empty()) {
        return {};
    }
    // The ".." is folded in the text alone, without reading the disk: /opt/bin with ../lib/morvane
    // gives /opt/lib/morvane.
    const std::filesystem::path installed = (folder / installedFromFolder).lexically_normal();
    return {folder / kModuleFileName, installed / kModuleFileName};
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path ChooseDefaultModule(const char* environment,
                                          const std::vector<std::filesystem::path>& places) {
    if (environment != nullptr && *environment != '\0') {
        // Returned without checking that the file exists, so a wrong setting is not silently
        // replaced by a default place.
        return environment;
    }
    for (const std::filesystem::path& place : places) {
        std::error_code error;
        // With the error argument, a place that cannot be examined counts as absent instead of
        // throwing.
        if (std::filesystem::exists(place, error)) {
            return place;
        }
    }
    return places.empty() ? std::filesystem::path(kModuleFileName) : places.back();
}

}  // namespace morvane::host
