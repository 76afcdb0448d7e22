// Writes the INI corpus (ini_corpus.h) into a folder and reads every lookup
// back with the platform's reader: GetPrivateProfileIntA on Windows, the
// module's own reader (ini/ini_reader.h) elsewhere.
//
//     ini_probe DIR
//
// DIR must be the working folder (files given by their bare name are looked
// up from there on Linux). Writes DIR/values.txt, one line per lookup:
//
//     <file> section "<section>" key "<key>" default <d> -> <value>
//
// In names, bytes outside printable ASCII and the characters ; [ ] \ "
// are written as \xNN (the listing is read back as a CMake list), and
// names over 40 bytes are shortened (their length is printed). Exit
// codes: 0 done; 2 wrong arguments; 4 a file cannot be written.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "ini/ini_file.h"
#include "ini/ini_reader.h"
#endif

#include "tests/windows/programs/ini_corpus.h"

namespace {

using morvane::corpus::IniCase;
using morvane::corpus::IniLookup;
using morvane::corpus::PathForm;

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "ini_probe: %s\n", what.c_str());
    std::exit(4);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        Fail(path + ": cannot create");
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        Fail(path + ": cannot write");
    }
}

std::string FullPath(const std::string& directory, const std::string& name) {
    const std::string path = directory + kSeparator + name;
#if defined(_WIN32)
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        Fail(path + ": no full path");
    }
    return std::string(full, length);
#else
    return path;
#endif
}

#if !defined(_WIN32)
std::byte fileBuffer[morvane::kIniFileReadBound];
#endif

std::uint32_t Read(const std::string& path, const IniLookup& lookup) {
#if defined(_WIN32)
    return GetPrivateProfileIntA(lookup.section.c_str(), lookup.key.c_str(),
                                 static_cast<INT>(lookup.defaultValue), path.c_str());
#else
    const auto text = morvane::LoadIniFile(path.c_str(), fileBuffer);
    return morvane::ReadIniUnsigned(text, lookup.section, lookup.key, lookup.defaultValue);
#endif
}

// Names as they appear in the listing.
std::string Shown(const std::string& name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size() && i < 40; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool special = c == ';' || c == '[' || c == ']' || c == '\\' || c == '"';
        if (c >= 0x20 && c < 0x7F && !special) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    if (name.size() > 40) {
        shown += "...(" + std::to_string(name.size()) + " bytes)";
    }
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ini_probe DIR\n");
        return 2;
    }
    const std::string directory = argv[1];
    const auto corpus = morvane::corpus::Corpus();
    for (const IniCase& c : corpus) {
        if (c.path != PathForm::Missing) {
            WriteFile(directory + kSeparator + c.name, c.bytes);
        }
    }

    std::string listing;
    for (const IniCase& c : corpus) {
        const std::string path =
            c.path == PathForm::BareName ? c.name : FullPath(directory, c.name);
        for (const IniLookup& lookup : c.lookups) {
            char line[512];
            std::snprintf(line, sizeof line,
                          "%s section \"%s\" key \"%s\" default %" PRIu32 " -> %" PRIu32 "\n",
                          c.name.c_str(), Shown(lookup.section).c_str(), Shown(lookup.key).c_str(),
                          lookup.defaultValue, Read(path, lookup));
            listing += line;
        }
    }
    WriteFile(directory + kSeparator + "values.txt", listing);
    return 0;
}
