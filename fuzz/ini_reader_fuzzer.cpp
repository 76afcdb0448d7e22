// The INI reader on arbitrary bytes, against a small reference model of its
// rules written here from the rules alone (ini/ini_reader.h lists them):
// the model decodes the whole text into code units, splits it into lines
// and reads them one by one, where the reader works in place.
//
// Input: a section name and a key name (short strings, so that they match
// now and then), a default, then the file's bytes. The reader must give the
// model's value for that lookup and for the module's own five keys, and
// ParseIniUnsigned must agree with the model's number parser.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_reader.h"

namespace {

using Units = std::u32string;

Units Decode(const std::vector<std::uint8_t>& file) {
    Units units;
    const std::size_t n = file.size();
    if (n >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) {
        units.assign(file.begin() + 3, file.end());
    } else if (n >= 2 &&
               ((file[0] == 0xFF && file[1] == 0xFE) || (file[0] == 0xFE && file[1] == 0xFF))) {
        const bool little = file[0] == 0xFF;
        for (std::size_t i = 2; i + 1 < n; i += 2) {
            const char32_t first = file[i];
            const char32_t second = file[i + 1];
            units.push_back(little ? (first | second << 8) : (first << 8 | second));
        }
    } else {
        units.assign(file.begin(), file.end());
    }
    return units;
}

bool Blank(char32_t c) {
    return c <= U' ';
}

Units Trim(Units s) {
    while (!s.empty() && Blank(s.front())) {
        s.erase(s.begin());
    }
    while (!s.empty() && Blank(s.back())) {
        s.pop_back();
    }
    return s;
}

char32_t Lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

bool SameName(const Units& a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::vector<Units> Lines(const Units& text) {
    std::vector<Units> lines;
    Units line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r' || text[i] == U'\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                ++i;
            }
        } else {
            line.push_back(text[i]);
        }
    }
    lines.push_back(line);
    return lines;
}

int Digit(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (Lower(c) >= U'a' && Lower(c) <= U'z') {
        return static_cast<int>(Lower(c) - U'a') + 10;
    }
    return 99;
}

std::uint32_t ParseNumber(Units text) {
    text = text.substr(0, 29);
    std::size_t i = 0;
    while (i < text.size() && Blank(text[i])) {
        ++i;
    }
    bool minus = false;
    if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) {
        minus = text[i] == U'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == U'0') {
        const char32_t p = text[i + 1];
        base = p == U'x' ? 16 : p == U'o' ? 8 : p == U'b' ? 2 : 10;
        if (base != 10) {
            i += 2;
        }
    }
    std::uint32_t value = 0;
    while (i < text.size() && Digit(text[i]) < base) {
        value =
            value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(Digit(text[i]));
        ++i;
    }
    return minus ? 0u - value : value;
}

std::uint32_t Lookup(const std::vector<std::uint8_t>& file, std::string_view section,
                     std::string_view key, std::uint32_t fallback) {
    bool inSection = false;
    for (const Units& raw : Lines(Decode(file))) {
        const Units line = Trim(raw);
        if (line.empty()) {
            continue;
        }
        const std::size_t close = line.rfind(U']');
        if (line[0] == U'[' && close != Units::npos) {
            if (inSection) {
                return fallback;
            }
            inSection = SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = line.find(U'=');
        if (!inSection || line[0] == U';' || equals == Units::npos ||
            !SameName(Trim(line.substr(0, equals)), key)) {
            continue;
        }
        Units value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && (value[0] == U'"' || value[0] == U'\'') &&
            value.back() == value[0]) {
            value = value.substr(1, value.size() - 2);
        }
        return value.empty() ? fallback : ParseNumber(value);
    }
    return fallback;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(12);
    const std::string key = input.ConsumeRandomLengthString(12);
    const auto fallback = input.ConsumeIntegral<std::uint32_t>();
    // An exact-size copy, so that a read past the end is an ASan report.
    const std::vector<std::uint8_t> file = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(file.data()),
                                           file.size());

    if (morvane::ReadIniUnsigned(bytes, section, key, fallback) !=
        Lookup(file, section, key, fallback)) {
        __builtin_trap();
    }
    for (const char* name :
         {"BallColour", "LeftColour", "RightColour", "DrawRatio", "StrechBall"}) {
        if (morvane::ReadIniUnsigned(bytes, "Morvane", name, 450) !=
            Lookup(file, "Morvane", name, 450)) {
            __builtin_trap();
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    if (morvane::ParseIniUnsigned(text) != ParseNumber(Units(file.begin(), file.end()))) {
        __builtin_trap();
    }
    return 0;
}
