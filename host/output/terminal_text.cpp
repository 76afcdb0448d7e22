/*
 * Turns arbitrary bytes into text that cannot control a terminal. EscapeForTerminal walks the
 * input once, copying printable ASCII directly, naming the common line controls and passing bytes
 * from 0x80 up to Utf8Sequence. That decoder's length and code point decide whether a sequence is
 * copied whole or written in hex.
 */
#include "host/output/terminal_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace morvane::host {
namespace {

void AppendHexEscape(std::string& out, unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof(escape), "\\x%02x", static_cast<unsigned>(byte));
    out += escape;
}

// Length of the well-formed UTF-8 sequence at text[at] (overlong forms,
// surrogates and values past U+10FFFF are not well formed), with its code
// point; 0 when the byte there starts none.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    // Leads C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so
    // both fall through to 0, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads past it.
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    // The lead byte alone doesn't rule these out: E0 80 80 decodes to 0, below the minimum 0x800,
    // and ED A0 80 to the surrogate U+D800.
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) {
        return 0;
    }
    return length;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            out += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t";
            ++at;
            continue;
        }
        std::uint32_t codePoint = 0;
        // Bytes below 0x80 that get this far are control characters or DEL; length 0 sends them to
        // the single-byte hex escape.
        const std::size_t length = byte >= 0x80 ? Utf8Sequence(text, at, codePoint) : 0;
        // C2 85 is well formed but encodes the control U+0085, so both its bytes are escaped,
        // giving \xc2\x85.
        if (length == 0 || codePoint <= 0x9F) {
            // A control character, or a byte of no UTF-8 character: each
            // byte of it is shown in hex.
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < bytes; ++i) {
                AppendHexEscape(out, static_cast<unsigned char>(text[at + i]));
            }
            at += bytes;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace morvane::host
