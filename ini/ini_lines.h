// The lines of an INI text and what each one is, as the reader sees them.
//
// Lines end at CR, LF or CRLF. Characters up to and including space (the
// control characters, tab and space) are trimmed around lines, section
// names, key names and values; blank lines are skipped. A line is, by its
// first character after trimming:
//
//   [name]        a section header: it runs from '[' to the last ']' of the
//                 line; the name between them is trimmed. A line starting
//                 with '[' without any ']' is an ordinary line.
//   ; text        a comment.
//   key = value   a key line: the key is what stands before the first '=',
//                 the value what follows it, both trimmed.
//   anything else (no '='): not a key.
//
// The kind of a line does not depend on the lines before it. Which section
// a key belongs to, and which lines a lookup takes, is the reader's affair
// (ini/ini_reader.h); the host's settings check walks the same lines.
#ifndef MORVANE_INI_INI_LINES_H
#define MORVANE_INI_INI_LINES_H

#include <cstddef>
#include <string_view>

#include "ini/ini_text.h"

namespace morvane {

enum class IniLineKind { kSection, kComment, kKey, kOther };

struct IniLine {
    IniLineKind kind = IniLineKind::kOther;
    std::size_t number = 0;  // 1 for the file's first line
    IniRange text;           // the whole line, trimmed
    IniRange name;           // kSection, kKey: the section's or the key's name
    IniRange valueText;      // kKey: the value as written, trimmed
    IniRange value;          // kKey: valueText without a matching pair of quotes around it
};

class IniLines {
  public:
    explicit IniLines(const IniText& text) : text_(text) {}

    // Fills `line` with the next line that is not blank; false at the end.
    bool Next(IniLine& line);
    // The same for the next section header, passing over the lines before
    // it without looking into them: how a lookup skips other sections.
    bool NextSection(IniLine& line);

  private:
    // The next line that is not blank, trimmed; false at the end.
    bool NextText(IniRange& trimmed);

    const IniText& text_;
    std::size_t position_ = 0;
    std::size_t number_ = 0;
};

// True when the units of `range` equal `name`, ASCII letters without regard
// to case; other characters compare exactly.
bool IniNameEquals(const IniText& text, IniRange range, std::string_view name);

// The range without the blank units at its two ends.
IniRange TrimIniRange(const IniText& text, IniRange range);

}  // namespace morvane

#endif  // MORVANE_INI_INI_LINES_H
