/*
 * Builds a fixed list of INI texts, each paired with the section and key lookups to try in it.
 * Corpus() assembles the list in memory and touches no file. The helpers above it spare
 * repetition: Keys and ModuleKeys turn key names into lookups, Values makes a text together with
 * its matching lookups, and Utf16 re-encodes a text. No expected result is stored with a case; the
 * answers come from whichever reader the caller runs, and two readers are compared by their
 * output.
 */
#include "tests/windows/programs/ini_corpus.h"

#include <utility>

namespace morvane::corpus {
namespace {

// A default that no file holds, so that "default" and "0" are told apart.
constexpr std::uint32_t kDefault = 57005;

// Lookups of keys in section "Morvane" with the marker default.
std::vector<IniLookup> Keys(std::initializer_list<const char*> keys) {
    std::vector<IniLookup> lookups;
    for (const char* key : keys) {
        // A result of 57005 means the reader fell back to the default, while 0 means that it found
        // the key and made zero of its value. Key strings are passed on exactly as given, so odd
        // ones such as ";BallColour" can test whether a comment line is taken for a key.
        lookups.push_back({"Morvane", key, kDefault});
    }
    return lookups;
}

// One value per key, "V0" to "Vn", in a [Morvane] section.
IniCase Values(std::string name, std::initializer_list<const char*> values) {
    std::string text = "[Morvane]\r\n";
    std::vector<IniLookup> lookups;
    // Keys are numbered by position in the list: in signs-prefixes.ini "+5" is V0, "-5" is V1 and
    // the last value, a blank, a tab and 7, is V28. A value inserted in the middle renames all
    // keys after it, so new ones are best added at the end.
    int index = 0;
    for (const char* value : values) {
        std::string key = std::to_string(index++);
        key.insert(0, 1, 'V');
        // The value goes in unescaped, blanks and quotes included. A CR or LF inside it would end
        // the line early and leave the rest as a line of its own.
        text.append(key).append("=").append(value).append("\r\n");
        lookups.push_back({"Morvane", key, kDefault});
    }
    return {std::move(name), text, PathForm::Full, lookups};
}

// Puts a byte-order mark first and then widens each byte to two by adding a zero byte. That is
// valid UTF-16 only for ASCII input: 'B' (0x42) becomes 42 00 in little-endian and 00 42 in
// big-endian order. The result is 2 + 2 * size bytes long and full of zero bytes, so it must be
// handled by its size and never as a C string.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (const char c : ascii) {
        if (bigEndian) {
            bytes += '\0';
            bytes += c;
        } else {
            bytes += c;
            bytes += '\0';
        }
    }
    return bytes;
}

// These spellings must agree with the texts in Corpus(), apart from case. A name changed only here
// would find nothing and give the default throughout.
const char* const kModuleKeys[] = {"BallColour", "LeftColour", "RightColour", "DrawRatio",
                                   "StrechBall"};

std::vector<IniLookup> ModuleKeys() {
    std::vector<IniLookup> lookups;
    for (const char* key : kModuleKeys) {
        lookups.push_back({"Morvane", key, kDefault});
    }
    return lookups;
}

}  // namespace

// Returns a new list on each call. File names must differ because ini_probe writes all the files
// before its first lookup: of two cases with one name, the later would overwrite the earlier and
// both would be read from the same bytes.
std::vector<IniCase> Corpus() {
    // Each key has a value of its own, so a result shows which line it came from. The text is pure
    // ASCII with CRLF after every line, and the line-ending and UTF-16 cases below depend on both.
    const std::string plain =
        "[Morvane]\r\nBallColour=11\r\nLeftColour=22\r\nRightColour=33\r\nDrawRatio=44\r\n"
        "StrechBall=55\r\n";
    std::vector<IniCase> cases;

    // Case of section and key names.
    cases.push_back({"case-names.ini",
                     "[MORVANE]\r\nballcolour=1\r\nLEFTCOLOUR=2\r\nRightColour=3\r\n"
                     "[morvane]\r\nDrawRatio=4\r\n",
                     PathForm::Full,
                     {{"Morvane", "BallColour", kDefault},
                      {"morvane", "LeftColour", kDefault},
                      {"MoRvAnE", "RIGHTCOLOUR", kDefault},
                      {"Morvane", "DrawRatio", kDefault},
                      {"morvane", "drawratio", kDefault}}});

    // Blanks, tabs and quotes around names and values.
    cases.push_back({"blanks-quotes.ini",
                     "  [ Morvane ]  \r\n\t BallColour \t=\t 123 \t\r\n"
                     "LeftColour=\"42\"\r\nRightColour='43'\r\nDrawRatio=\"44\r\n"
                     "StrechBall= \" 45 \" \r\nDraw Ratio=46\r\nTabbed\t=\t\"\t47\"\r\n"
                     "Mixed=\"48'\r\nInner=4\"9\r\n",
                     PathForm::Full,
                     Keys({"BallColour", "LeftColour", "RightColour", "DrawRatio", "StrechBall",
                           "Draw Ratio", "Tabbed", "Mixed", "Inner"})});

    // Comments.
    cases.push_back({"comments.ini",
                     "; [Morvane]\r\n[Morvane] ; the module\r\n;BallColour=1\r\nBallColour=2\r\n"
                     "# LeftColour=3\r\nLeftColour=4 ; trailing\r\n; RightColour=5\r\n"
                     "  ;DrawRatio=6\r\nStrechBall=7;no blank\r\n#Hash=8\r\n",
                     PathForm::Full,
                     Keys({"BallColour", "LeftColour", "RightColour", "DrawRatio", "StrechBall",
                           "# LeftColour", "#Hash", ";BallColour"})});

    // Duplicate keys and sections.
    cases.push_back({"duplicates.ini",
                     "[Morvane]\r\nBallColour=1\r\nBallColour=2\r\n[Other]\r\nLeftColour=3\r\n"
                     "[Morvane]\r\nBallColour=4\r\nRightColour=5\r\n[morvane]\r\nDrawRatio=6\r\n",
                     PathForm::Full,
                     {{"Morvane", "BallColour", kDefault},
                      {"Morvane", "LeftColour", kDefault},
                      {"Other", "LeftColour", kDefault},
                      {"Morvane", "RightColour", kDefault},
                      {"Morvane", "DrawRatio", kDefault}}});

    // Empty values and keys.
    cases.push_back({"empty-values.ini",
                     "[Morvane]\r\nBallColour=\r\nLeftColour=   \r\nRightColour=\"\"\r\n"
                     "=5\r\nDrawRatio\r\nStrechBall= ;\r\n[]\r\nEmptySection=6\r\n",
                     PathForm::Full,
                     {{"Morvane", "BallColour", kDefault},
                      {"Morvane", "LeftColour", kDefault},
                      {"Morvane", "RightColour", kDefault},
                      {"Morvane", "DrawRatio", kDefault},
                      {"Morvane", "StrechBall", kDefault},
                      {"Morvane", "", kDefault},
                      {"", "EmptySection", kDefault}}});

    // Signs, bases and prefixes.
    cases.push_back(Values("signs-prefixes.ini", {"+5",
                                                  "-5",
                                                  "--5",
                                                  "+-5",
                                                  "-+5",
                                                  "- 5",
                                                  "+",
                                                  "-",
                                                  "0x1F",
                                                  "0X1F",
                                                  "0x",
                                                  "0xfF",
                                                  "0xg",
                                                  "-0x10",
                                                  "0o17",
                                                  "0O17",
                                                  "0b101",
                                                  "0B101",
                                                  "0b2",
                                                  "017",
                                                  "0",
                                                  "-0",
                                                  "00000000000000000000000000042",
                                                  "0d12",
                                                  "&H1F",
                                                  "$1F",
                                                  "1F",
                                                  "x1F",
                                                  " \t7"}));

    // Overflow.
    cases.push_back(Values(
        "overflow.ini",
        {"2147483647", "2147483648", "4294967295", "4294967296", "4294967297", "-2147483648",
         "-2147483649", "-4294967295", "-4294967296", "99999999999999999999",
         "18446744073709551617", "0xFFFFFFFF", "0x100000000", "0x1FFFFFFFF", "0xFFFFFFFFFFFFFFFF",
         "123456789012345678901234567890123", "-99999999999999999999"}));

    // Junk after the digits, and values that are not numbers.
    cases.push_back(
        Values("junk.ini", {"12abc", "12 34", "12.5", "1e3", "abc", "12,5", "7\t8", "0x1Fz",
                            "0b102", "0o78", "٣", "\xC2\xB2", "12\"", "'12'x"}));

    // Line endings: the same text with CRLF, LF, CR and mixed endings.
    cases.push_back({"endings-crlf.ini", plain, PathForm::Full, ModuleKeys()});
    {
        std::string lf;
        std::string cr;
        for (const char c : plain) {
            // The two tests are independent: an ordinary character goes into both copies, LF only
            // into the first and CR only into the second. "BallColour=11" thus ends in a single LF
            // in one file and a single CR in the other.
            if (c != '\r') {
                lf += c;
            }
            if (c != '\n') {
                cr += c;
            }
        }
        cases.push_back({"endings-lf.ini", lf, PathForm::Full, ModuleKeys()});
        cases.push_back({"endings-cr.ini", cr, PathForm::Full, ModuleKeys()});
    }
    // In order, the lines end in LF, CR, CRLF, LF CR and CR CR, and the last one ends with the
    // file. A reader that takes a lone CR as a line end sees an empty line after the 33 and after
    // the 44.
    cases.push_back({"endings-mixed.ini",
                     "[Morvane]\nBallColour=11\rLeftColour=22\r\nRightColour=33\n\rDrawRatio=44\r"
                     "\rStrechBall=55",
                     PathForm::Full, ModuleKeys()});

    // Byte-order marks.
    cases.push_back({"bom-utf8.ini", "\xEF\xBB\xBF" + plain, PathForm::Full, ModuleKeys()});
    // The lookups stay in plain bytes although the file is UTF-16, so a key is found only if the
    // reader decodes the text.
    cases.push_back({"bom-utf16le.ini", Utf16(plain, false), PathForm::Full, ModuleKeys()});
    cases.push_back({"bom-utf16be.ini", Utf16(plain, true), PathForm::Full, ModuleKeys()});
    // The value of LeftColour is a fullwidth digit three (U+FF13), not an ASCII digit. A hex
    // escape in a literal takes in all hex digits that follow it; these names work because the
    // next letters, r and l, are not hex digits.
    cases.push_back({"utf8-names.ini",
                     "[M\xC3\xB6rvane]\r\nBallColour=1\r\n[Morvane]\r\nB\xC3\xA4llColour=2\r\n"
                     "LeftColour=\xEF\xBC\x93\r\n",
                     PathForm::Full,
                     {{"M\xC3\xB6rvane", "BallColour", kDefault},
                      {"Morvane", "B\xC3\xA4llColour", kDefault},
                      {"Morvane", "LeftColour", kDefault}}});

    // Very long lines: a comment, a value, a key, a section name.
    {
        // 70000 is more than a 16-bit length can hold (65535). The same text serves as comment,
        // key and section name.
        const std::string longText(70000, 'x');
        const std::string longDigits(5000, '7');
        // RightColour is 28 zeros and a 9, DrawRatio 29 zeros and a 9. Both equal 9, but a reader
        // that keeps only the first 29 characters of a value would make 9 of the one and 0 of the
        // other. LeftColour has 40000 blanks between 12 and 34.
        std::string text = "[Morvane]\r\n;" + longText + "\r\nBallColour=" + longDigits +
                           "\r\nLeftColour=12" + std::string(40000, ' ') + "34\r\n" + longText +
                           "=5\r\nRightColour=" + std::string(28, '0') +
                           "9\r\nDrawRatio=" + std::string(29, '0') + "9\r\n[" + longText +
                           "]\r\nStrechBall=6\r\n";
        // StrechBall stands under the long section here, so it is looked up twice: in "Morvane" by
        // this list and in its real section by the last lookup added below.
        std::vector<IniLookup> lookups = ModuleKeys();
        lookups.push_back({"Morvane", longText, kDefault});
        // ini_probe shortens such names to 40 bytes and their length, which keeps each output line
        // within its 512-byte buffer.
        lookups.push_back({longText, "StrechBall", kDefault});
        cases.push_back({"long-lines.ini", text, PathForm::Full, lookups});
    }

    // Keys before any section header.
    cases.push_back({"no-section.ini",
                     "BallColour=1\r\nDrawRatio=2\r\n[Other]\r\nLeftColour=3\r\n",
                     PathForm::Full,
                     {{"Morvane", "BallColour", kDefault},
                      {"Morvane", "DrawRatio", kDefault},
                      {"", "BallColour", kDefault},
                      {"Other", "LeftColour", kDefault}}});

    // Broken section headers.
    cases.push_back({"broken-headers.ini",
                     "[Morvane\r\nBallColour=1\r\n[Morvane]]\r\nLeftColour=2\r\n"
                     "[Morvane] x]\r\nRightColour=3\r\n[Morvane]\r\nDrawRatio=4\r\n",
                     PathForm::Full,
                     {{"Morvane", "BallColour", kDefault},
                      {"Morvane", "LeftColour", kDefault},
                      {"Morvane]", "LeftColour", kDefault},
                      {"Morvane] x", "RightColour", kDefault},
                      {"Morvane", "DrawRatio", kDefault}}});

    // No file at the path; and a file given by its bare name.
    cases.push_back({"never-written.ini", "", PathForm::Missing, ModuleKeys()});
    // The file is written to the same folder as the others, but the reader gets only its name.
    // Results of 11 to 55 show that it was found, 57005 that the reader looked elsewhere.
    cases.push_back({"bare-name.ini", plain, PathForm::BareName, ModuleKeys()});

    // The defaults travel as 32 bits and come back unchanged.
    cases.push_back({"defaults.ini",
                     "[Morvane]\r\n",
                     PathForm::Full,
                     {{"Morvane", "BallColour", 0x80505050u},
                      {"Morvane", "LeftColour", 0x8000C0FFu},
                      {"Morvane", "RightColour", 0x80FFC000u},
                      {"Morvane", "DrawRatio", 450},
                      {"Morvane", "StrechBall", 1},
                      {"Morvane", "AllBits", 0xFFFFFFFFu},
                      {"Missing", "BallColour", 0}}});

    // An empty file, and the module's keys as a host would write them.
    cases.push_back({"empty-file.ini", "", PathForm::Full, ModuleKeys()});
    // The three colours are the defaults of defaults.ini in decimal: 2152747088 is 0x80505050. All
    // three exceed 2147483647, so they come back whole only if the reader keeps all 32 bits. The
    // [Host] section has to be passed over first.
    cases.push_back({"host-style.ini",
                     "[Host]\r\nSkin=default\r\n\r\n[Morvane]\r\nBallColour=2152747088\r\n"
                     "LeftColour=2147533055\r\nRightColour=2164244480\r\nDrawRatio=450\r\n"
                     "StrechBall=1\r\n",
                     PathForm::Full, ModuleKeys()});
    // ini_probe lists its results in this order, so moving a case moves its lines in values.txt
    // even when no value changes.
    return cases;
}

}  // namespace morvane::corpus
