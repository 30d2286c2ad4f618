/*
 * Escapes, quotes and repairs text for display, reads the escaped form back into raw bytes, and on
 * Windows converts between UTF-16 and UTF-8. One decoder decides what counts as valid UTF-8 for
 * the check, the escaping and the replacement, and one escaping routine serves both the
 * single-quoted and the double-quoted form. The reader accepts the escapes which that routine
 * writes, so the two must change together. The search for the nearest name is handed to the host
 * library, and an empty answer from it suppresses the suggestion.
 */
#include "tools/morphhost/text/text.h"

#include "host/panels/toolkit.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace morphhost {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8SequenceAt(const std::string &text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    uint32_t minimum, code;
    if ((lead & 0xE0) == 0xC0) length = 2, minimum = 0x80, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, minimum = 0x800, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, minimum = 0x10000, code = lead & 0x07;
    else return 0;
    // Checked before a continuation byte is read: E2 82 at the end of the text announces three
    // bytes but has two, so it is invalid.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Well-formed bit patterns can still carry a forbidden code: ED A0 80 decodes to 0xD800, a
    // surrogate, and is refused.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string HexEscape(unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
    return buffer;
}

// Escapes control characters and invalid bytes; `quoted` escapes `"` and `\` too.
std::string Escape(const std::string &text, bool quoted) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceAt(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            out += HexEscape(c);
            ++i;
            continue;
        }
        if (length == 1) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7F) out += HexEscape(c);
            else if (quoted && (c == '"' || c == '\\')) out += std::string("\\") + static_cast<char>(c);
            else out += static_cast<char>(c);
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

} // namespace

bool IsValidUtf8(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string EscapedLine(const std::string &text) { return Escape(text, false); }

std::string Quoted(const std::string &text) { return "'" + EscapedLine(text) + "'"; }

std::string QuotedName(const std::string &text) { return "\"" + Escape(text, true) + "\""; }

std::optional<std::string> UnescapedName(const std::string &text) {
    if (text.find('\\') == std::string::npos) return std::nullopt;
    auto hex = [](char c) {
        // -1 marks a character that is no hex digit. Both letter cases are read, though HexEscape
        // writes capitals.
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Moves on to the character after the backslash; a backslash that ends the text is
        // malformed.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // Here i stands on the x, so both digits must lie within the text at i + 1 and i + 2.
            // \x4A gives 4 * 16 + 10 = 74, the letter J.
            if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) return std::nullopt;
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Leaves i on the second digit, and the loop's own increment then moves past it.
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

std::string WithValidUtf8(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0) {
            // Each invalid byte gets its own replacement character, so a cut-off E2 82 turns into
            // two of them.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string HexBytes(const std::string &text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        // Unsigned, so that the shift yields 0 to 15; a negative char would index outside the
        // table.
        const unsigned char b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string NearestName(const std::string &word, const std::vector<std::string> &names) {
    return host::NearestText(word, names);
}

std::string DidYouMean(const std::string &word, const std::vector<std::string> &names) {
    std::string nearest = NearestName(word, names);
    return nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
}

#ifdef _WIN32
std::string Utf8FromWide(const wchar_t *text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    // The size passed counts the terminator too, which lands on the string's own zero just past
    // its last character.
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring WideFromUtf8(const std::string &text) {
    // The conversion call fails for a length of 0, so empty text is answered before it.
    if (text.empty()) return std::wstring();
    // An explicit length means that no terminator is counted, so the string gets exactly this
    // size, without the - 1 of the other direction.
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}
#endif

} // namespace morphhost
