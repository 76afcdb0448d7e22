// The INI files of the settings-reading comparison: each a named byte
// string and the lookups made in it. Shared by the Windows program, which
// reads them with GetPrivateProfileIntA, and its Linux twin, which reads them
// with the module's own reader.
#ifndef MORVANE_TESTS_WINDOWS_PROGRAMS_INI_CORPUS_H
#define MORVANE_TESTS_WINDOWS_PROGRAMS_INI_CORPUS_H

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::corpus {

struct IniLookup {
    std::string section;
    std::string key;
    std::uint32_t defaultValue;
};

enum class PathForm {
    Full,      // the file's full path
    BareName,  // the file name alone (Windows looks in its own folder)
    Missing,   // the full path of a file that is never written
};

struct IniCase {
    std::string name;   // file name, unique: Wine caches files by name and time
    std::string bytes;  // the whole file
    PathForm path;
    std::vector<IniLookup> lookups;
};

std::vector<IniCase> Corpus();

}  // namespace morvane::corpus

#endif  // MORVANE_TESTS_WINDOWS_PROGRAMS_INI_CORPUS_H
