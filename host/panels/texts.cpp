// Decoding of panel texts: the module hands the toolkits UTF-8 texts on new
// hosts and Shift-JIS texts on old ones; the host keeps everything in UTF-8.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/panels/toolkit.h"
#include "host/panels/toolkit_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace host {
namespace {

const uint32_t kLastShiftJisBuild = 1539;
const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Copies valid UTF-8 sequences and replaces each byte that starts no valid
// sequence (overlong forms, surrogates and values past U+10FFFF included).
std::string CleanUtf8(const std::string &in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        }
        bool valid = length != 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char t = static_cast<unsigned char>(in[i + k]);
            if ((t & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (t & 0x3F);
        }
        if (valid) {
            if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                (code >= 0xD800 && code <= 0xDFFF))
                valid = false;
        }
        if (valid) {
            out.append(in, i, length);
            i += length;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

#ifdef _WIN32

// One character at a time with MB_ERR_INVALID_CHARS, so that a byte that does
// not decode becomes U+FFFD as on Linux, not the code page's default character.
std::string ShiftJisToUtf8(const std::string &in) {
    std::wstring wide;
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        const int length = (IsDBCSLeadByteEx(932, c) && i + 1 < in.size()) ? 2 : 1;
        wchar_t out[2];
        const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in.data() + i, length, out, 2);
        if (n > 0 && !(length == 1 && IsDBCSLeadByteEx(932, c))) {
            wide.append(out, static_cast<size_t>(n));
            i += static_cast<size_t>(length);
        } else {
            wide += L'\xFFFD';
            ++i;
        }
    }
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return CleanUtf8(in);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &out[0], bytes, nullptr, nullptr);
    return CleanUtf8(out);
}

#else

// Code page 932 first: plain "SHIFT_JIS" reads 0x5C as a yen sign, which the
// modeller's texts never mean.
std::string ShiftJisToUtf8(const std::string &in) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "SHIFT_JIS");
    if (cd == reinterpret_cast<iconv_t>(-1)) return CleanUtf8(in);
    std::string out;
    std::string source = in;
    char *inPtr = source.empty() ? nullptr : &source[0];
    size_t inLeft = source.size();
    char chunk[256];
    while (inLeft > 0) {
        char *outPtr = chunk;
        size_t outLeft = sizeof chunk;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(chunk, static_cast<size_t>(outPtr - chunk));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An invalid or cut-off sequence: mark it and go on after its first byte.
            out += kReplacement;
            ++inPtr;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return CleanUtf8(out);
}

#endif

} // namespace

std::string DecodePanelText(const char *raw, uint32_t build) {
    if (!raw) return std::string();
    const std::string bytes(raw);
    if (build > kLastShiftJisBuild) return CleanUtf8(bytes);
    return ShiftJisToUtf8(bytes);
}

namespace {

// Trimmed of blanks at both ends and lowercased (ASCII), for comparing texts.
std::string Folded(const std::string &text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    std::string out = text.substr(b, text.find_last_not_of(' ') - b + 1);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string NearestText(const std::string &word, const std::vector<std::string> &texts) {
    const std::string folded = Folded(word);
    const std::string *best = nullptr;
    size_t bestDistance = 0, bestSize = 0;
    for (const std::string &text : texts) {
        const std::string candidate = Folded(text);
        const size_t distance = EditDistance(folded, candidate);
        if (!best || distance < bestDistance) best = &text, bestDistance = distance, bestSize = candidate.size();
    }
    if (!best || bestDistance > std::max<size_t>(2, bestSize / 3)) return std::string();
    return *best;
}

namespace panels {

const size_t kMaxListTexts = 100000;

std::vector<std::string> CopyTexts(const char *const *list, uint32_t build) {
    std::vector<std::string> out;
    if (!list) return out;
    for (size_t i = 0; list[i] && i < kMaxListTexts; ++i) out.push_back(DecodePanelText(list[i], build));
    return out;
}

} // namespace panels
} // namespace host
