/*
 * Makes arbitrary bytes showable on one line, finds the known name closest to a mistyped one, and
 * on Windows converts between UTF-16 and UTF-8. The UTF-8 check, the escaping and the U+FFFD
 * replacement walk the text with the same sequence decoder, so they agree on which bytes are
 * invalid. The walk moves on by the decoded length, and the two that rewrite text step one byte
 * past an invalid one. Name suggestions go from lower-casing through an edit distance to a
 * cut-off, and an empty result means no suggestion. No state is kept between calls.
 */
#include "tools/morphhost/text.h"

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
    // The bits below the length marker begin the code point, and the minimum is the smallest code
    // that needs this length: C0 AF decodes to 0x2F, below 0x80, and is refused as overlong.
    if ((lead & 0xE0) == 0xC0) length = 2, minimum = 0x80, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, minimum = 0x800, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, minimum = 0x10000, code = lead & 0x07;
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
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
        // Only the one bad byte is escaped and the next is looked at afresh, so C3 41 becomes \xC3
        // followed by A.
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

std::string Lower(const std::string &text) {
    std::string out = text;
    // tolower is defined only for EOF and values an unsigned char can hold, so a negative char has
    // to be cast first.
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Levenshtein distance over bytes with a single row kept: before pass i, row[j] is the cost of
// turning the first i - 1 bytes of a into the first j bytes of b. For mrph and morph the result is
// 1, the inserted o.
std::size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before the cell is overwritten, because the next column needs it as its
            // diagonal neighbour.
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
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

std::string QuotedName(const std::string &text) { return "\"" + Escape(text, true) + "\""; }

std::string WithValidUtf8(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0) {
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
        const unsigned char b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The strict comparison keeps the earlier of two equally near names. The limit follows the length
// of the name found, not of the word: 12 bytes allow 4 edits, 6 bytes allow 2.
std::string NearestName(const std::string &word, const std::vector<std::string> &names) {
    const std::string lowered = Lower(word);
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string &name : names) {
        std::size_t distance = EditDistance(lowered, Lower(name));
        if (best.empty() || distance < bestDistance) best = name, bestDistance = distance;
    }
    // Near enough: two edits, or a third of a longer name; letter case is free.
    if (best.empty() || bestDistance > std::max<std::size_t>(2, best.size() / 3)) return "";
    return best;
}

std::string DidYouMean(const std::string &word, const std::vector<std::string> &names) {
    std::string nearest = NearestName(word, names);
    return nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
}

#ifdef _WIN32
std::string Utf8FromWide(const wchar_t *text) {
    // With -1 as the length the count includes the terminating zero, so 1 means empty text and 0 a
    // failed conversion.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring WideFromUtf8(const std::string &text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}
#endif

} // namespace morphhost
