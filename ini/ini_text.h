// The text of an INI file as the reader sees it: a sequence of code units
// read in place from the file's bytes.
//
// A UTF-8 byte-order mark is skipped. A file that starts with a UTF-16
// byte-order mark (FF FE little-endian, FE FF big-endian) is read as UTF-16
// code units (a trailing odd byte is ignored). Anything else is read byte
// by byte. Decoding a unit is at most two byte loads, so nothing is copied
// and nothing is allocated.
#ifndef MORVANE_INI_INI_TEXT_H
#define MORVANE_INI_INI_TEXT_H

#include <cstddef>
#include <span>

namespace morvane {

enum class IniEncoding { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

class IniText {
  public:
    IniText(const std::byte* data, std::size_t units, IniEncoding encoding)
        : data_(data), units_(units), encoding_(encoding) {}

    // Detects the byte-order mark and skips it.
    static IniText OfFile(std::span<const std::byte> file) {
        const auto byteAt = [&](std::size_t i) { return std::to_integer<unsigned>(file[i]); };
        if (file.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
            return IniText(file.data() + 3, file.size() - 3, IniEncoding::kBytes);
        }
        if (file.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
            return IniText(file.data() + 2, (file.size() - 2) / 2, IniEncoding::kUtf16LittleEndian);
        }
        if (file.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
            return IniText(file.data() + 2, (file.size() - 2) / 2, IniEncoding::kUtf16BigEndian);
        }
        return IniText(file.data(), file.size(), IniEncoding::kBytes);
    }

    std::size_t size() const { return units_; }
    IniEncoding encoding() const { return encoding_; }

    char32_t operator[](std::size_t i) const {
        switch (encoding_) {
            case IniEncoding::kUtf16LittleEndian:
                return static_cast<char32_t>(std::to_integer<unsigned>(data_[2 * i]) |
                                             std::to_integer<unsigned>(data_[2 * i + 1]) << 8);
            case IniEncoding::kUtf16BigEndian:
                return static_cast<char32_t>(std::to_integer<unsigned>(data_[2 * i]) << 8 |
                                             std::to_integer<unsigned>(data_[2 * i + 1]));
            case IniEncoding::kBytes:
                break;
        }
        return static_cast<char32_t>(std::to_integer<unsigned>(data_[i]));
    }

  private:
    const std::byte* data_;
    std::size_t units_;
    IniEncoding encoding_;
};

// The blanks that are trimmed around lines, names and values: the control
// characters, tab and space.
inline bool IsIniBlank(char32_t c) {
    return c <= U' ';
}

// Half-open range [begin, end) of units of an IniText.
struct IniRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool empty() const { return begin >= end; }
    std::size_t size() const { return empty() ? 0 : end - begin; }
};

}  // namespace morvane

#endif  // MORVANE_INI_INI_TEXT_H
