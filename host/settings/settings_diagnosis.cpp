/*
 * Compares what a settings file says with what the module's own reader gets out of it, and words a
 * warning wherever the two differ. The Diagnosis constructor first reads every key's value with
 * ReadIniUnsigned; Run then walks the same bytes line by line, and Take hands each line to the
 * handler for its kind. The handlers share the section state and the table of first lines, so they
 * depend on the lines arriving in file order. They send their warnings through Warn, which caps
 * each kind. The walk never alters a value, only the line it is said to come from.
 */
#include "host/settings/settings_diagnosis.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "host/settings/nearest_name.h"
#include "ini/ini_lines.h"
#include "ini/ini_reader.h"
#include "ini/ini_text.h"

namespace morvane::host {
namespace {

constexpr std::string_view kSection = MORVANE_SETTINGS_SECTION;
const std::string kHeader = "[" + std::string(kSection) + "]";

// Longer quotes are cut: a warning stays one readable line.
constexpr std::size_t kQuotedUnits = 40;

// Text from the file, quoted for a message: printable ASCII as it is,
// anything else escaped, so that nothing in the file reaches the terminal
// raw.
std::string Quoted(const IniText& text, IniRange range) {
    std::string out = "'";
    const std::size_t end = range.begin + std::min(range.size(), kQuotedUnits);
    for (std::size_t i = range.begin; i < end; ++i) {
        const char32_t c = text[i];
        // DEL (0x7F) is left out of the plain range and comes out as \x7F, a tab as \x09. Quotes
        // and backslashes pass unchanged, so the result is for reading and cannot be parsed back
        // unambiguously.
        if (c >= U' ' && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), c < 0x100 ? "\\x%02X" : "\\u%04X",
                      static_cast<unsigned>(c));
        out += escaped;
    }
    if (range.size() > kQuotedUnits) {
        out += "...";
    }
    return out + "'";
}

// The units as ASCII, for comparing with names; anything else becomes '?'.
std::string Ascii(const IniText& text, IniRange range) {
    std::string out;
    for (std::size_t i = range.begin; i < range.end; ++i) {
        const char32_t c = text[i];
        // One character per unit keeps lengths equal to those in the file, and a '?' counts as one
        // edit against a key name. Control characters stay raw here, so the result must not go
        // into a message unchecked; Quoted is for that.
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Empty text is refused explicitly because all_of is true of an empty range; a lone "#" therefore
// gets no hexadecimal hint.
bool AllHexDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsHexDigit);
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto fold = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return fold(x) == fold(y);
           });
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// How the value was probably meant to be written, as " (...)", or nothing.
std::string Hint(std::size_t key, std::string_view value) {
    // Needs a value that is not empty, as front() has no check; CheckValue returns on an empty one
    // before it asks for a hint.
    if (value.front() == '"' || value.front() == '\'') {
        return " (quotes count only around the whole value)";
    }
    // The same index serves kSettingsKeyTexts and kSettingsKeys, so the two tables must keep the
    // same order.
    const bool colour = kSettingsKeyTexts[key].form == SettingsValueForm::kColour;
    const bool upperPrefix = value.size() > 2 && value[0] == '0' &&
                             (value[1] == 'X' || value[1] == 'O' || value[1] == 'B');
    std::string_view digits = value;
    if (digits.front() == '#') {
        digits.remove_prefix(1);
    } else if (upperPrefix && value[1] == 'X') {
        digits.remove_prefix(2);
    }
    // Tested before the prefix hint, so that a colour gets its whole corrected form: "#FF0000"
    // gives 0xFFFF0000, "0XFF00FF" gives 0xFFFF00FF, and eight digits such as "#80FF0000" keep
    // their own alpha as 0x80FF0000.
    if (colour && AllHexDigits(digits) && (digits.size() == 6 || digits.size() == 8)) {
        // RRGGBB is meant opaque; the module's colours carry alpha on top.
        const std::string example = (digits.size() == 6 ? "0xFF" : "0x") + Upper(digits);
        return " (write colours as 0xAARRGGBB: " + example + ")";
    }
    if (upperPrefix) {
        return " (write the prefix in lower case: 0" +
               std::string(1, static_cast<char>(value[1] - 'A' + 'a')) + ")";
    }
    // Up to 8 digits, all that 32 bits hold: the hint stays short.
    if (digits.size() <= 8 && AllHexDigits(digits) &&
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // "1F4" gives 0x1F4. Digits that are all decimal get no hint, since "#500" does not show
        // which base was meant.
        return " (write hexadecimal as 0x" + Upper(digits) + ")";
    }
    // The whole value has to match, so "on" gets the hint and "on ; comment" does not.
    for (const std::string_view word : {"on", "yes", "true", "off", "no", "false"}) {
        if (EqualsIgnoringCase(value, word)) {
            return " (write 1 for on, 0 for off)";
        }
    }
    return "";
}

std::string KnownKeys() {
    std::string out;
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        // No separator before the first name, " and " before the last, commas between the others:
        // "A, B and C".
        out += i == 0 ? "" : (i + 1 == kSettingsKeyCount ? " and " : ", ");
        out += kSettingsKeys[i].name;
    }
    return out;
}

// The index of the key with this name in kSettingsKeys, or kSettingsKeyCount.
std::size_t KeyIndex(const IniText& text, IniRange name) {
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        if (IniNameEquals(text, name, kSettingsKeys[i].name)) {
            return i;
        }
    }
    // One past the last index stands for "no such key", so callers must test for it before they
    // index a table with the result.
    return kSettingsKeyCount;
}

// Serves one file and one call of Run. Line number 0 means "not seen yet" in sectionLine_ and
// firstLines_, which relies on IniLines numbering lines from 1.
class Diagnosis {
  public:
    Diagnosis(std::span<const std::byte> file) : text_(IniText::OfFile(file)) {
        // These are the values reported at the end, whatever the walk finds. They must be in place
        // before Run, because CheckValue words its warnings from them.
        for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
            result_.values[i].value = ReadIniUnsigned(file, kSection, kSettingsKeys[i].name,
                                                      kSettingsKeys[i].defaultValue);
        }
    }

    // Callable only on an rvalue, because it moves the result out and leaves the object spent.
    SettingsDiagnosis Run() && {
        IniLines lines(text_);
        for (IniLine line; lines.Next(line);) {
            Take(line);
        }
        if (sectionLine_ == 0) {
            std::string text = "no " + kHeader + " section";
            if (!nearSection_.empty()) {
                text += " (" + nearSection_ + ")";
            }
            result_.warnings.insert(result_.warnings.begin(),
                                    SettingsWarning{0, text + "; every setting takes its default"});
        }
        // A member is not moved implicitly on return; without std::move the warnings would be
        // copied.
        return std::move(result_);
    }

  private:
    void Warn(const IniLine& line, SettingsMistake kind, std::string text) {
        // The kind is used as an index, so the enumerators must stay consecutive from 0 and
        // kSettingsMistakeKinds must grow with them. With 25 unknown keys the first 20 are kept
        // and unshown ends at 5.
        const auto index = static_cast<std::size_t>(kind);
        if (kept_[index] == kMaxWarningsPerKind) {
            ++result_.unshown[index];
            return;
        }
        ++kept_[index];
        result_.warnings.push_back(SettingsWarning{line.number, std::move(text), kind});
    }

    void Take(const IniLine& line) {
        switch (line.kind) {
            case IniLineKind::kSection:
                TakeSection(line);
                return;
            case IniLineKind::kComment:
                return;
            case IniLineKind::kOther:
                TakeOther(line);
                return;
            case IniLineKind::kKey:
                TakeKey(line);
                return;
        }
    }

    void TakeOther(const IniLine& line) {
        // Before the first header the line is still looked at, so that a header missing its ']' at
        // the top of the file is reported. Lines below a second header of ours return here too;
        // the warning about that header stands for them.
        if (anySection_ && !inSection_) {
            return;  // another program's section
        }
        // Relies on a line of this kind having at least one unit.
        const char32_t first = text_[line.text.begin];
        // Such a line leaves the section state alone: the keys under it still belong to the
        // section above.
        if (first == U'[') {
            Warn(line, SettingsMistake::kNotAHeader,
                 Quoted(text_, line.text) +
                     " is not a section header (it has no ']'); the module ignores it");
        } else if (inSection_ && first != U'#') {
            Warn(line, SettingsMistake::kNotAKeyLine,
                 Quoted(text_, line.text) +
                     " is not a key line (it has no '='); the module ignores it");
        }
    }

    void TakeSection(const IniLine& line) {
        const bool ours = IniNameEquals(text_, line.name, kSection);
        anySection_ = true;
        // Must be worked out before sectionLine_ is set below; the other way round even the first
        // header would look like a repeat and its keys would be skipped.
        inSection_ = ours && sectionLine_ == 0;
        if (!ours) {
            // Only the first near miss is kept. The length test comes before NameEdits because a
            // name more than kMaxNameEdits longer than ours cannot be near enough, which spares a
            // very long header the edit table.
            const std::string name = Ascii(text_, line.name);
            if (nearSection_.empty() && line.name.size() <= kSection.size() + kMaxNameEdits &&
                NameEdits(name, kSection) <= kMaxNameEdits) {
                nearSection_ = Quoted(text_, line.text) + " on line " +
                               std::to_string(line.number) + " is not it";
            }
            return;
        }
        if (sectionLine_ == 0) {
            sectionLine_ = line.number;
            return;
        }
        Warn(line, SettingsMistake::kSecondSection,
             "a second " + kHeader + " section; the module reads only the first, on line " +
                 std::to_string(sectionLine_));
    }

    void TakeKey(const IniLine& line) {
        const std::size_t key = KeyIndex(text_, line.name);
        if (!anySection_) {
            // Only names the module knows are worth a warning here; other keys above the first
            // header pass silently.
            if (key < kSettingsKeyCount) {
                Warn(line, SettingsMistake::kBeforeSection,
                     std::string(kSettingsKeys[key].name) + " stands before the " + kHeader +
                         " header; the module ignores it");
            }
            return;
        }
        if (!inSection_) {
            return;  // another program's section
        }
        if (key == kSettingsKeyCount) {
            TakeUnknownKey(line);
            return;
        }
        SettingsValue& value = result_.values[key];
        if (firstLines_[key] != 0) {
            Warn(line, SettingsMistake::kRepeatedKey,
                 std::string(kSettingsKeys[key].name) +
                     " is set again; the module uses the first, on line " +
                     std::to_string(firstLines_[key]));
            return;
        }
        // Noted even when the value is empty, so a later line with the same key is reported as a
        // repeat. The value's own line then stays 0, since what is used is the default.
        firstLines_[key] = line.number;
        if (!line.value.empty()) {
            value.line = line.number;
        }
        CheckValue(line, key);
    }

    void TakeUnknownKey(const IniLine& line) {
        std::string_view names[kSettingsKeyCount];
        for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
            names[i] = kSettingsKeys[i].name;
        }
        // The result views a name in the key table, not the temporary string from Ascii, so it
        // remains valid after this statement.
        const std::string_view nearest = NearestName(Ascii(text_, line.name), names);
        std::string text = "unknown key " + Quoted(text_, line.name);
        if (!nearest.empty()) {
            text += " (did you mean " + std::string(nearest) + "?); the module ignores it";
        } else {
            text += "; the module reads only " + KnownKeys();
        }
        Warn(line, SettingsMistake::kUnknownKey, text);
    }

    // Gives at most one warning per line: the tests run in order and the first that holds wins.
    // Only a key's first line in the section gets here, so the value read in the constructor is
    // the one this line gave.
    void CheckValue(const IniLine& line, std::size_t key) {
        const std::string name = kSettingsKeys[key].name;
        const std::uint32_t read = result_.values[key].value;
        const std::string uses = FormatSettingsValue(key, read);
        const auto warn = [&](std::string text) {
            Warn(line, SettingsMistake::kValue, std::move(text));
        };
        if (line.value.empty()) {
            warn(name + " has no value; the module uses the default " + uses);
            return;
        }
        const std::string shown = name + " value " + Quoted(text_, line.valueText);
        const std::string written = Ascii(text_, line.value);
        const std::string hint = Hint(key, written);
        const IniNumber number = ParseIniNumber(text_, line.value);
        const IniRange rest = TrimIniRange(text_, IniRange{number.end, line.value.end});
        // In "450 ; bigger" the rest starts with ';' and the number counts as whole; in "450px"
        // the rest is "px" and it does not.
        const bool whole = rest.empty() || text_[rest.begin] == U';';
        const bool negative = written.find_first_not_of(" \t") != std::string::npos &&
                              written[written.find_first_not_of(" \t")] == '-';
        // The number as written, without its sign: a negative one is
        // 2^32 minus it.
        const std::uint64_t magnitude =
            negative && read != 0 ? (std::uint64_t{1} << 32) - read : std::uint64_t{read};
        // For "-1" the module reads 4294967295 and the magnitude is 1, so it is merely negative.
        // For "-3000000000" it reads 1294967296, the magnitude is 3000000000, above 2^31, and it
        // does not fit.
        if (number.digits == 0) {
            warn(shown + " is not a number; the module uses " + uses + hint);
        } else if (number.wrapped || (negative && magnitude > (std::uint64_t{1} << 31))) {
            warn(shown + " does not fit in 32 bits; the module uses " + uses);
        } else if (!whole && number.end - line.value.begin == kIniValueCharactersParsed) {
            // The number ended exactly at the parsing limit, so what follows is text beyond the
            // part that is read. This has to be tested before the next case, which would call it
            // text after the number.
            warn(shown + " is longer than the " + std::to_string(kIniValueCharactersParsed) +
                 " characters the module reads; it uses " + uses);
        } else if (!whole) {
            warn(shown + " has " + Quoted(text_, rest) + " after the number; the module uses " +
                 uses + hint);
        } else if (negative && read != 0) {
            // "-0" reads as 0, the same with or without the sign, and draws no warning.
            warn(shown + " is negative; the module reads 32 bits without a sign and uses " + uses);
        } else if (const std::string alpha = SixDigitColour(key, written); !alpha.empty()) {
            warn(shown +
                 " has six hex digits, so its alpha is 00: invisible over a transparent "
                 "background; the module uses " +
                 uses + " (for an opaque colour write " + alpha + ")");
        }
    }

    // For a colour written 0x and six hex digits, the eight-digit opaque
    // form probably meant; else empty.
    static std::string SixDigitColour(std::size_t key, std::string_view written) {
        // Blanks or a comment after the colour are dropped, so "0xFF00FF ; pink" still gives
        // 0xFFFF00FF; with neither present, npos takes the whole text. Eight characters mean the
        // prefix and six digits, which leaves the top byte, the alpha, at 0.
        const std::size_t end = written.find_first_of(" \t;");
        const std::string_view value = written.substr(0, end);
        if (kSettingsKeyTexts[key].form != SettingsValueForm::kColour || value.size() != 8 ||
            !value.starts_with("0x") || !AllHexDigits(value.substr(2))) {
            return {};
        }
        return "0xFF" + Upper(value.substr(2));
    }

    IniText text_;
    SettingsDiagnosis result_;
    // For each key, the line where it first stood in the section; 0 while it has not appeared.
    std::array<std::size_t, kSettingsKeyCount> firstLines_{};
    std::size_t sectionLine_ = 0;  // the first [Morvane] header's line
    bool anySection_ = false;      // a section header has been seen
    bool inSection_ = false;       // in the first [Morvane] section
    std::string nearSection_;      // a header that is probably a slip for ours
    // Warnings stored so far of each kind, at most kMaxWarningsPerKind; further ones go to
    // result_.unshown.
    std::array<std::size_t, kSettingsMistakeKinds> kept_{};
};

}  // namespace

// The phrases are plural nouns because SettingsWarningLines puts them after "not shown: ". A new
// kind needs a case here, or it falls through to the general word at the end.
std::string_view DescribeMistakes(SettingsMistake kind) {
    switch (kind) {
        case SettingsMistake::kFile:
            return "warnings about the file";
        case SettingsMistake::kUnknownKey:
            return "unknown keys";
        case SettingsMistake::kValue:
            return "values the module reads otherwise than written";
        case SettingsMistake::kRepeatedKey:
            return "keys set again";
        case SettingsMistake::kSecondSection:
            return "sections after the first";
        case SettingsMistake::kBeforeSection:
            return "keys before the section header";
        case SettingsMistake::kNotAKeyLine:
            return "lines that are not key lines";
        case SettingsMistake::kNotAHeader:
            return "lines that are not section headers";
    }
    return "warnings";
}

SettingsDiagnosis DiagnoseSettings(std::span<const std::byte> file) {
    return Diagnosis(file).Run();
}

}  // namespace morvane::host
