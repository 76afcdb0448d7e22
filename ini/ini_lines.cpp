#include "ini/ini_lines.h"

namespace morvane {
namespace {

bool IsLineEnd(char32_t c) {
    return c == U'\r' || c == U'\n';
}

char32_t FoldAsciiCase(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c;
}

// The last position of `c` in the range, or range.end when absent.
std::size_t FindLast(const IniText& text, IniRange range, char32_t c) {
    for (std::size_t i = range.end; i > range.begin; --i) {
        if (text[i - 1] == c) {
            return i - 1;
        }
    }
    return range.end;
}

// The first position of `c` in the range, or range.end when absent.
std::size_t FindFirst(const IniText& text, IniRange range, char32_t c) {
    for (std::size_t i = range.begin; i < range.end; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return range.end;
}

// A matching pair of quotes around the value is not part of it.
IniRange StripQuotes(const IniText& text, IniRange value) {
    if (value.size() >= 2) {
        const char32_t first = text[value.begin];
        if ((first == U'"' || first == U'\'') && text[value.end - 1] == first) {
            return IniRange{value.begin + 1, value.end - 1};
        }
    }
    return value;
}

// The name of a section header line, if the trimmed line is one.
bool SectionName(const IniText& text, IniRange trimmed, IniRange& name) {
    if (text[trimmed.begin] != U'[') {
        return false;
    }
    const std::size_t close = FindLast(text, trimmed, U']');
    if (close == trimmed.end) {
        return false;
    }
    name = TrimIniRange(text, IniRange{trimmed.begin + 1, close});
    return true;
}

}  // namespace

IniRange TrimIniRange(const IniText& text, IniRange range) {
    while (range.begin < range.end && IsIniBlank(text[range.begin])) {
        ++range.begin;
    }
    while (range.end > range.begin && IsIniBlank(text[range.end - 1])) {
        --range.end;
    }
    return range;
}

bool IniNameEquals(const IniText& text, IniRange range, std::string_view name) {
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

bool IniLines::NextText(IniRange& trimmed) {
    // Locals, not members, in the loop: a store to a member could alias the
    // text's own fields as far as the compiler knows, and every unit read
    // would load them again.
    const IniText text = text_;
    std::size_t position = position_;
    std::size_t number = number_;
    trimmed = IniRange{};
    while (trimmed.empty() && position < text.size()) {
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
        ++number;
        trimmed = TrimIniRange(text, IniRange{lineStart, lineEnd});
    }
    position_ = position;
    number_ = number;
    return !trimmed.empty();
}

bool IniLines::Next(IniLine& line) {
    IniRange trimmed;
    if (!NextText(trimmed)) {
        return false;
    }
    line = IniLine{};
    line.number = number_;
    line.text = trimmed;
    if (SectionName(text_, trimmed, line.name)) {
        line.kind = IniLineKind::kSection;
        return true;
    }
    if (text_[trimmed.begin] == U';') {
        line.kind = IniLineKind::kComment;
        return true;
    }
    const std::size_t equals = FindFirst(text_, trimmed, U'=');
    if (equals == trimmed.end) {
        line.kind = IniLineKind::kOther;
        return true;
    }
    line.kind = IniLineKind::kKey;
    line.name = TrimIniRange(text_, IniRange{trimmed.begin, equals});
    line.valueText = TrimIniRange(text_, IniRange{equals + 1, trimmed.end});
    line.value = StripQuotes(text_, line.valueText);
    return true;
}

bool IniLines::NextSection(IniLine& line) {
    IniRange trimmed;
    while (NextText(trimmed)) {
        IniRange name;
        if (SectionName(text_, trimmed, name)) {
            line = IniLine{};
            line.kind = IniLineKind::kSection;
            line.number = number_;
            line.text = trimmed;
            line.name = name;
            return true;
        }
    }
    return false;
}

}  // namespace morvane
