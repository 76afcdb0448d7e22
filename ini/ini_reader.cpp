#include "ini/ini_reader.h"

#include <algorithm>

namespace morvane {
namespace {

enum class Encoding { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

// The file's text as a sequence of code units (bytes, or UTF-16 units),
// read in place: decoding a unit is two byte loads, so nothing is copied.
class Text {
  public:
    Text(const std::byte* data, std::size_t units, Encoding encoding)
        : data_(data), units_(units), encoding_(encoding) {}

    // Detects the byte-order mark and skips it.
    static Text OfFile(std::span<const std::byte> file) {
        const auto byteAt = [&](std::size_t i) { return std::to_integer<unsigned>(file[i]); };
        if (file.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
            return Text(file.data() + 3, file.size() - 3, Encoding::kBytes);
        }
        if (file.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
            return Text(file.data() + 2, (file.size() - 2) / 2, Encoding::kUtf16LittleEndian);
        }
        if (file.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
            return Text(file.data() + 2, (file.size() - 2) / 2, Encoding::kUtf16BigEndian);
        }
        return Text(file.data(), file.size(), Encoding::kBytes);
    }

    std::size_t size() const { return units_; }

    char32_t operator[](std::size_t i) const {
        switch (encoding_) {
            case Encoding::kUtf16LittleEndian:
                return static_cast<char32_t>(std::to_integer<unsigned>(data_[2 * i]) |
                                             std::to_integer<unsigned>(data_[2 * i + 1]) << 8);
            case Encoding::kUtf16BigEndian:
                return static_cast<char32_t>(std::to_integer<unsigned>(data_[2 * i]) << 8 |
                                             std::to_integer<unsigned>(data_[2 * i + 1]));
            case Encoding::kBytes:
                break;
        }
        return static_cast<char32_t>(std::to_integer<unsigned>(data_[i]));
    }

  private:
    const std::byte* data_;
    std::size_t units_;
    Encoding encoding_;
};

// Half-open range [begin, end) of units of a Text.
struct Range {
    std::size_t begin;
    std::size_t end;

    bool empty() const { return begin >= end; }
    std::size_t size() const { return empty() ? 0 : end - begin; }
};

// Control characters, tab and space.
bool IsBlank(char32_t c) {
    return c <= U' ';
}

bool IsLineEnd(char32_t c) {
    return c == U'\r' || c == U'\n';
}

Range Trim(const Text& text, Range range) {
    while (range.begin < range.end && IsBlank(text[range.begin])) {
        ++range.begin;
    }
    while (range.end > range.begin && IsBlank(text[range.end - 1])) {
        --range.end;
    }
    return range;
}

char32_t FoldAsciiCase(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c;
}

bool EqualsIgnoringAsciiCase(const Text& text, Range range, std::string_view name) {
    if (range.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto wanted = static_cast<char32_t>(static_cast<unsigned char>(name[i]));
        if (FoldAsciiCase(text[range.begin + i]) != FoldAsciiCase(wanted)) {
            return false;
        }
    }
    return true;
}

// The last position of `c` in the range, or range.end when absent.
std::size_t FindLast(const Text& text, Range range, char32_t c) {
    for (std::size_t i = range.end; i > range.begin; --i) {
        if (text[i - 1] == c) {
            return i - 1;
        }
    }
    return range.end;
}

// The first position of `c` in the range, or range.end when absent.
std::size_t FindFirst(const Text& text, Range range, char32_t c) {
    for (std::size_t i = range.begin; i < range.end; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return range.end;
}

// The digit's value, or 36 (more than any base) for a non-digit.
unsigned DigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<unsigned>(c - U'0');
    }
    if (c >= U'a' && c <= U'z') {
        return static_cast<unsigned>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'Z') {
        return static_cast<unsigned>(c - U'A') + 10;
    }
    return 36;
}

std::uint32_t ParseValue(const Text& text, Range value) {
    const std::size_t end = value.begin + std::min(value.size(), kIniValueCharactersParsed);
    std::size_t i = value.begin;
    while (i < end && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < end && (text[i] == U'+' || text[i] == U'-')) {
        negative = text[i] == U'-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < end && text[i] == U'0') {
        // Lower case only: "0X1F" is the decimal 0 followed by junk.
        const char32_t marker = text[i + 1];
        if (marker == U'x') {
            base = 16;
        } else if (marker == U'o') {
            base = 8;
        } else if (marker == U'b') {
            base = 2;
        }
        if (base != 10) {
            i += 2;
        }
    }
    std::uint32_t total = 0;
    for (; i < end; ++i) {
        const unsigned digit = DigitValue(text[i]);
        if (digit >= base) {
            break;
        }
        total = total * base + digit;  // modulo 2^32
    }
    return negative ? 0u - total : total;
}

// A matching pair of quotes around the value is not part of it.
Range StripQuotes(const Text& text, Range value) {
    if (value.size() >= 2) {
        const char32_t first = text[value.begin];
        if ((first == U'"' || first == U'\'') && text[value.end - 1] == first) {
            return Range{value.begin + 1, value.end - 1};
        }
    }
    return value;
}

}  // namespace

std::uint32_t ReadIniUnsigned(std::span<const std::byte> file, std::string_view section,
                              std::string_view key, std::uint32_t defaultValue) {
    const Text text = Text::OfFile(file);
    bool inWantedSection = false;
    std::size_t position = 0;
    while (position < text.size()) {
        // One line: up to CR, LF or CRLF.
        const std::size_t lineStart = position;
        while (position < text.size() && !IsLineEnd(text[position])) {
            ++position;
        }
        const std::size_t lineEnd = position;
        if (position < text.size()) {
            const bool crlf = text[position] == U'\r' && position + 1 < text.size() &&
                              text[position + 1] == U'\n';
            position += crlf ? 2 : 1;
        }

        const Range line = Trim(text, Range{lineStart, lineEnd});
        if (line.empty()) {
            continue;
        }
        if (text[line.begin] == U'[') {
            const std::size_t close = FindLast(text, line, U']');
            if (close != line.end) {
                if (inWantedSection) {
                    // Only the first section of that name is searched.
                    return defaultValue;
                }
                inWantedSection = EqualsIgnoringAsciiCase(
                    text, Trim(text, Range{line.begin + 1, close}), section);
                continue;
            }
        }
        if (!inWantedSection || text[line.begin] == U';') {
            continue;
        }
        const std::size_t equals = FindFirst(text, line, U'=');
        if (equals == line.end) {
            continue;  // a line without '=' is not a key
        }
        if (!EqualsIgnoringAsciiCase(text, Trim(text, Range{line.begin, equals}), key)) {
            continue;
        }
        const Range value = StripQuotes(text, Trim(text, Range{equals + 1, line.end}));
        if (value.empty()) {
            return defaultValue;
        }
        return ParseValue(text, value);
    }
    return defaultValue;
}

std::uint32_t ParseIniUnsigned(std::string_view text) {
    const Text bytes(reinterpret_cast<const std::byte*>(text.data()), text.size(),
                     Encoding::kBytes);
    return ParseValue(bytes, Range{0, text.size()});
}

}  // namespace morvane
