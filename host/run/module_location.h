// Where morvane finds the module to load when the command line names none
// (and the GStreamer plugin when its module property names none).
//
// In order, the first that applies:
//
//   1. the file named by the environment variable MORVANE_MODULE, if it is
//      set and not empty;
//   2. Morvane.svp beside the program: the layout of a build folder, where
//      the build copies the module next to morvane;
//   3. Morvane.svp in the installed module folder, found from the program's
//      own folder (bin/../lib/morvane for an install under a prefix), so
//      that a prefix moved elsewhere as a whole still works.
//
// The program's folder comes from /proc/self/exe, never from argv[0] or
// PATH. Only when that cannot be read (no /proc) is the bare name taken,
// which names Morvane.svp in the current folder.
#ifndef MORVANE_HOST_RUN_MODULE_LOCATION_H
#define MORVANE_HOST_RUN_MODULE_LOCATION_H

#include <filesystem>
#include <vector>

namespace morvane::host {

inline constexpr const char* kModuleEnvironmentVariable = "MORVANE_MODULE";
inline constexpr const char* kModuleFileName = "Morvane.svp";

// The installed module folder relative to the program's folder, as the
// build configured it ("../lib/morvane" for the default layout).
const char* InstalledModuleFolderFromProgram();

// Places 2 and 3 above for a program in programFolder, in order; none for
// an empty programFolder.
std::vector<std::filesystem::path> DefaultModulePlaces(const std::filesystem::path& programFolder);

// The same two places for any binary that loads the module, in `folder`,
// whose installed module folder is `installedFromFolder` relative to it
// (the GStreamer plugin's, from GStreamer's plugin folder).
std::vector<std::filesystem::path> ModulePlaces(const std::filesystem::path& folder,
                                                const std::filesystem::path& installedFromFolder);

// The folder of the running program; empty when /proc/self/exe cannot be
// read.
std::filesystem::path ProgramFolder();

// The module to load when no --module is given: environment is the value of
// MORVANE_MODULE (null when unset), places are the default places. Returns
// the first place that exists, or the last place when none does, so that the
// error names where the module was expected.
std::filesystem::path ChooseDefaultModule(const char* environment,
                                          const std::vector<std::filesystem::path>& places);

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_MODULE_LOCATION_H
