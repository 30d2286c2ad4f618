// Buffer URIs of .gltf files: checks, data: URIs and files in the file's
// folder (see gltf_uri.h).
#include "host/gltf/gltf_uri.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace fs = std::filesystem;

namespace {

// Makes file text fit for an error message: control bytes become escapes, so byte 0x1B prints as
// \x1b, and text over 200 bytes is cut and ends in "...". The loop takes unsigned chars so that
// UTF-8 bytes from 0x80 up don't compare as negative and pass through as they are.
std::string Quoted(const std::string &text) {
    std::string out = "'";
    for (unsigned char c : text.substr(0, 200)) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + (text.size() > 200 ? "...'" : "'");
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(unsigned char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

// Changes A to Z only, whatever the locale, so UTF-8 bytes keep their values.
std::string Lowered(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The digit's value, or -1 for a character that is no hex digit; CheckBufferUri relies on the
// negative value to spot a broken escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The scheme of a URI ("http" of "http://..."), or empty when it has none:
// letters, digits, '+', '-', '.' after a letter, ended by ':' before any '/'.
std::string SchemeOf(const std::string &uri) {
    std::size_t i = 0;
    if (uri.empty() || !IsAsciiLetter(static_cast<unsigned char>(uri[0]))) return std::string();
    while (i < uri.size() && (IsAsciiAlnum(static_cast<unsigned char>(uri[i])) || uri[i] == '+' || uri[i] == '-' ||
                              uri[i] == '.'))
        ++i;
    // The scan stops at the first character a scheme can't hold, so "a/b:c" stops at '/' and has
    // no scheme, while "C:/x.bin" gives "C".
    return i < uri.size() && uri[i] == ':' ? uri.substr(0, i) : std::string();
}

// On Windows a plain narrow string would be read in the system's code page, so the text is named
// as UTF-8 there; elsewhere the bytes are the path as they stand.
fs::path PathOf(const std::string &utf8) {
#ifdef _WIN32
    return fs::u8path(utf8);
#else
    return fs::path(utf8);
#endif
}

std::string Utf8Of(const fs::path &path) {
#ifdef _WIN32
    return path.u8string();
#else
    return path.string();
#endif
}

// The 6 bits a base64 character stands for, or -1. '=' is -1 too, so padding has to be cut off
// before decoding, which DataUriText does.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62; // '-' and '_': the URL-safe alphabet
    if (c == '/' || c == '_') return 63;
    return -1;
}

} // namespace

// Sorts the URI by its scheme first, then percent-decodes it and checks the decoded text name by
// name, so an escape can't hide a separator or "..". `out.relative` is set only once the whole
// path has passed. For a data: URI only the scheme is looked at here; its base64 is checked when
// it is sized or decoded.
bool CheckBufferUri(const std::string &uri, BufferUri &out, std::string &error) {
    out = BufferUri();
    if (uri.empty()) {
        error = "its URI is empty";
        return false;
    }
    const std::string scheme = SchemeOf(uri);
    if (Lowered(scheme) == "data") {
        out.data = true;
        return true;
    }
    // A single letter before ':' is taken for a Windows drive: "C:/x.bin" would otherwise be
    // reported as having scheme 'C'.
    if (scheme.size() == 1) {
        error = "its URI " + Quoted(uri) + " is an absolute path (a drive letter)";
        return false;
    }
    if (!scheme.empty()) {
        error = "its URI " + Quoted(uri) + " is of scheme '" + scheme + "'; only data: URIs and relative paths are read";
        return false;
    }
    // Sees a literal '/' only. A leading "%2F" gets past this test but decodes to a path whose
    // first name is empty, which the name loop refuses.
    if (uri[0] == '/') {
        error = "its URI " + Quoted(uri) + " is an absolute path; only paths relative to the file's folder are read";
        return false;
    }
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        char c = uri[i];
        // Tested before decoding, so only a literal '?' or '#' is refused: "a%23.bin" names the
        // file "a#.bin", the form PathUri writes.
        if (c == '?' || c == '#') {
            error = "its URI " + Quoted(uri) + " has a query or fragment ('" + std::string(1, c) + "')";
            return false;
        }
        if (c == '%') {
            // Both digits must lie within the text. A bad first digit makes `lo` -1 as well, so
            // the one test of `lo` covers both. For "%2E", hi is 2 and lo is 14, giving 46, a '.'.
            const int hi = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1, lo = hi >= 0 ? HexDigit(uri[i + 2]) : -1;
            if (lo < 0) {
                error = "its URI " + Quoted(uri) + " has a '%' that starts no escape";
                return false;
            }
            c = char(hi * 16 + lo);
            // Steps over the two digits, and the loop over the '%'. The decoded character isn't
            // scanned again: "%2541" becomes the text "%41", not "A".
            i += 2;
        }
        // Tested after decoding, so "%5C", "%3A" and "%00" are refused like the plain characters.
        // A NUL would end the name early once the path is passed on as a C string.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\' || c == ':') {
            error = "its URI " + Quoted(uri) + " holds a character no buffer file name may (" +
                    (c == '\\' ? std::string("'\\'; names are separated by '/'")
                     : c == ':' ? std::string("':'")
                                : "a control character") +
                    ")";
            return false;
        }
        path += c;
    }
    std::size_t start = 0;
    // The `<=` gives a path that ends in '/' one last, empty name, so "a/" is refused just as
    // "a//b" is.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") {
            error = "its URI " + Quoted(uri) +
                    (name == ".." ? std::string(" climbs out of the file's folder ('..')")
                                  : " has an empty or '.' name in it");
            return false;
        }
        start = end + 1;
    }
    out.relative = path;
    return true;
}

namespace {

// Where the base64 of a data: URI starts and ends (its '=' padding left out),
// and how many bytes it holds.
bool DataUriText(const std::string &uri, std::size_t &begin, std::size_t &end, uint64_t &held, std::string &error) {
    // The data starts after the first ','; what stands before it must end in exactly ";base64", in
    // lower case.
    const std::size_t comma = uri.find(',');
    if (comma == std::string::npos) {
        error = "its data: URI has no ',' before its data";
        return false;
    }
    const std::string head = uri.substr(0, comma);
    if (head.size() < 7 || head.compare(head.size() - 7, 7, ";base64") != 0) {
        error = "its data: URI is not base64 (';base64,' before the data)";
        return false;
    }
    begin = comma + 1;
    end = uri.size();
    while (end > begin && uri[end - 1] == '=' && uri.size() - end < 2) --end;
    const uint64_t chars = end - begin;
    // One character left over carries 6 bits, less than a byte, so no whole encoding has that
    // length.
    if (chars % 4 == 1) {
        error = "its data: URI's base64 is cut short";
        return false;
    }
    // Four characters hold 3 bytes; 2 left over hold 1 byte and 3 hold 2. So 10 characters hold 2
    // * 3 + 1 = 7 bytes.
    held = chars / 4 * 3 + (chars % 4 ? chars % 4 - 1 : 0);
    return true;
}

} // namespace

// Works from the length of the text alone: characters outside the base64 alphabet are found only
// by DecodeDataUri.
bool DataUriSize(const std::string &uri, uint64_t &size, std::string &error) {
    std::size_t begin = 0, end = 0;
    return DataUriText(uri, begin, end, size, error);
}

bool DecodeDataUri(const std::string &uri, uint64_t byteLength, std::vector<uint8_t> &out, std::string &error) {
    out.clear();
    std::size_t begin = 0, end = 0;
    uint64_t held = 0;
    if (!DataUriText(uri, begin, end, held, error)) return false;
    // Checked before the reserve below, so a huge byteLength can't ask for more memory than the
    // text itself can fill.
    if (held < byteLength) {
        error = "its data: URI holds " + std::to_string(held) + " bytes, fewer than its byteLength " +
                std::to_string(byteLength);
        return false;
    }
    out.reserve(std::size_t(byteLength));
    uint32_t bits = 0;
    int have = 0;
    // Stops at byteLength bytes; characters after that point are neither decoded nor checked.
    for (std::size_t i = begin; i < end && out.size() < byteLength; ++i) {
        const int v = Base64Value(static_cast<unsigned char>(uri[i]));
        if (v < 0) {
            out.clear();
            // The position is counted from the start of the whole URI, not of its data.
            error = "its data: URI holds a character that is not base64 at " + std::to_string(i);
            return false;
        }
        // `bits` takes in 6 bits at a time and `have` counts those not yet written out. "TQ" gives
        // 19, then 19 * 64 + 16 = 1232 with have 12; have drops to 4 and 1232 >> 4 is 77, the
        // byte. The cast and the shift drop older bits that are already written.
        bits = bits << 6 | uint32_t(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out.push_back(uint8_t(bits >> have));
        }
    }
    return true;
}

// Both paths are made canonical, with links and ".." resolved, before they are compared; comparing
// them as given would miss a link that leads elsewhere.
bool ResolveInFolder(const std::string &folder, const std::string &relative, std::string &resolved,
                     std::string &error) {
    std::error_code code;
    const fs::path base = fs::canonical(PathOf(folder.empty() ? "." : folder), code);
    if (code) {
        error = "its folder " + Quoted(folder) + " cannot be resolved: " + code.message();
        return false;
    }
    const fs::path target = fs::canonical(base / PathOf(relative), code);
    if (code) {
        error = "its file " + Quoted(relative) + " cannot be read: " + code.message();
        return false;
    }
    // Within the folder: every name of the folder's path starts the target's.
    auto b = base.begin(), t = target.begin();
    // Compared name by name, not as text: "/a/bc" starts with the letters of "/a/b" but isn't
    // inside it.
    for (; b != base.end() && t != target.end(); ++b, ++t)
        if (*b != *t) break;
    // Refused when a name of the folder went unmatched, or when the target is the folder itself,
    // with no name left after it.
    if (b != base.end() || t == target.end()) {
        error = "its file " + Quoted(relative) + " resolves through a link to " + Quoted(Utf8Of(target)) +
                ", outside the file's folder";
        return false;
    }
    const fs::file_status status = fs::status(target, code);
    if (code || status.type() != fs::file_type::regular) {
        error = "its file " + Quoted(relative) + " is not a regular file";
        return false;
    }
    resolved = Utf8Of(target);
    return true;
}

// Checks the opened descriptor rather than the path, since the file may have changed after
// ResolveInFolder looked at it. On failure `out` is empty.
bool ReadBufferFile(const std::string &resolved, uint64_t byteLength, std::vector<uint8_t> &out, std::string &error) {
    out.clear();
    const std::string name = Quoted(Utf8Of(PathOf(resolved).filename()));
#ifdef _WIN32
    const int fd = _wopen(PathOf(resolved).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    struct _stat64 st;
    const bool regular = fd >= 0 && _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    // Never through a link put in its place since it was resolved, never waiting on a FIFO.
    const int fd = open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
    if (fd < 0) {
        error = "its file " + name + " cannot be read: " + std::strerror(errno);
        return false;
    }
    // Hides the system's close() in this function, hence the `::` inside. A return added after
    // this point has to call it first.
    auto close = [fd] {
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
    };
    if (!regular) {
        close();
        error = "its file " + name + " is not a regular file";
        return false;
    }
    // Comes before the resize, so a byteLength larger than the file is refused without allocating
    // for it.
    if (uint64_t(st.st_size) < byteLength) {
        close();
        error = "its file " + name + " holds " + std::to_string(uint64_t(st.st_size)) +
                " bytes, fewer than its byteLength " + std::to_string(byteLength);
        return false;
    }
    out.resize(std::size_t(byteLength));
    std::size_t done = 0;
    while (done < out.size()) {
        // At most 1 GiB a call: the count has to fit the `unsigned` that _read takes and the
        // result a `long`, which is 32 bits on Windows.
        const std::size_t want = std::min<std::size_t>(out.size() - done, std::size_t(1) << 30);
#ifdef _WIN32
        const long got = _read(fd, out.data() + done, unsigned(want));
#else
        const long got = long(read(fd, out.data() + done, want));
#endif
        // A signal interrupted the read before it got anything; it is tried again from the same
        // place.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The reason is taken before close(), which may change errno. Zero bytes means the
            // file ended before byteLength, though its size had been enough.
            const std::string reason = got < 0 ? std::strerror(errno) : "it ended early (it shrank while read)";
            close();
            out.clear();
            error = "its file " + name + " cannot be read: " + reason;
            return false;
        }
        done += std::size_t(got);
    }
    close();
    return true;
}

// Works in two passes over arrays that share the buffers' indices: `uris` and `files` are filled
// by the first and used by the second. After a failure `out` still has one entry per buffer, all
// empty.
bool LoadBuffers(const std::string &folder, const std::vector<BufferSource> &buffers,
                 std::vector<std::vector<uint8_t>> &out, std::string &error) {
    out.assign(buffers.size(), std::vector<uint8_t>());
    std::vector<BufferUri> uris(buffers.size());
    std::vector<std::string> files(buffers.size());
    // Every URI checked and every file resolved first: a hostile one stops
    // the read before any byte of any buffer is taken.
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (buffers[i].uri.empty()) continue;
        const std::string where = "buffer " + std::to_string(i) + ": ";
        if (!CheckBufferUri(buffers[i].uri, uris[i], error)) {
            error = where + error;
            return false;
        }
        if (uris[i].data) continue;
        if (folder.empty()) {
            error = where + "its file " + Quoted(uris[i].relative) +
                    " cannot be found: a file read from standard input has no folder (give the file's name)";
            return false;
        }
        if (!ResolveInFolder(folder, uris[i].relative, files[i], error)) {
            error = where + error;
            return false;
        }
    }
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (buffers[i].uri.empty()) continue;
        const bool ok = uris[i].data ? DecodeDataUri(buffers[i].uri, buffers[i].byteLength, out[i], error)
                                     : ReadBufferFile(files[i], buffers[i].byteLength, out[i], error);
        if (!ok) {
            // Drops the buffers already read too, so the caller never gets a partly filled set.
            out.assign(buffers.size(), std::vector<uint8_t>());
            error = "buffer " + std::to_string(i) + ": " + error;
            return false;
        }
    }
    return true;
}

std::string EncodeDataUri(const uint8_t *bytes, std::size_t size, const std::string &type) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "data:" + type + ";base64,";
    out.reserve(out.size() + (size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Three bytes make 24 bits, cut into four groups of 6; missing bytes count as 0 and their
        // characters become '='. The single byte 77 gives 19, 16 and two pads: "TQ==".
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < size ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < size ? uint32_t(bytes[i + 2]) : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < size ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < size ? alphabet[n & 63] : '=';
    }
    return out;
}

// Works on bytes, so each byte of a UTF-8 character gets its own escape, and a space becomes
// "%20". CheckBufferUri decodes these again.
std::string PathUri(const std::string &relative) {
    std::string out;
    for (unsigned char c : relative) {
        if (IsAsciiAlnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            // Room for '%', two digits and the ending NUL; `c` is unsigned, so it never prints as
            // more than two digits.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace host
