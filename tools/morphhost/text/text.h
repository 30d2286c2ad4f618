// Texts as morphhost shows them: names from objects escaped so that one
// message is one line, the nearest of several names for a mistyped one, and
// on Windows the conversion between the system's UTF-16 and our UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morphhost {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string &text);

// `text` for one line of a terminal: control characters are written as \n,
// \r, \t or \xNN, and bytes that are not part of valid UTF-8 as \xNN; valid
// UTF-8 and backslashes stay as they are. For whole message lines.
std::string EscapedLine(const std::string &text);

// `text` in single quotes, escaped as EscapedLine does: a file, map or
// option word named in a message ("cannot read 'x.lwo': ...").
std::string Quoted(const std::string &text);

// `text` in double quotes, escaped as EscapedLine does and with `"` and `\`
// written \" and \\, so that the quoted form can be read back exactly. For
// names printed by `info`.
std::string QuotedName(const std::string &text);
// The name that QuotedName shows between its quotes as `text` (\xHH, \n,
// \r, \t, \\ and \" read back), so that a name holding a NUL or another
// control byte can be given as info prints it; nothing when `text` holds no
// such escape or a malformed one.
std::optional<std::string> UnescapedName(const std::string &text);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string WithValidUtf8(const std::string &text);

// The bytes of `text` as lowercase hexadecimal, two digits a byte.
std::string HexBytes(const std::string &text);

// The one of `names` nearest to `word` (edit distance, letter case ignored),
// or "" when none is near enough to be what was meant.
std::string NearestName(const std::string &word, const std::vector<std::string> &names);

// " (did you mean 'NAME'?)" for the nearest name, or "".
std::string DidYouMean(const std::string &word, const std::vector<std::string> &names);

#ifdef _WIN32
std::string Utf8FromWide(const wchar_t *text);
std::wstring WideFromUtf8(const std::string &text);
#endif

} // namespace morphhost
