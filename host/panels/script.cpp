// The panel script parser: turns what a user of morphhost writes after --panel
// into the scripted user's actions.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/panels/toolkit.h"

namespace host {
namespace {

// The quoted flag is kept because the text alone is ambiguous: #2 is an index, while "#2" in
// quotes is a label with the same text. Error messages use the written form, so users see their
// own quotes and escapes.
struct Word {
    std::string text; // unquoted and unescaped
    bool quoted = false;
    std::string written; // as it stands in the script
};

// Being noreturn, it lets callers go straight on after a failed check without a return of their
// own.
[[noreturn]] void Fail(int position, const std::string &action, const std::string &why) {
    throw PanelScriptError("panel action " + std::to_string(position) + " (" + action + "): " + why);
}

// The -1 lets one test reject other characters. ParseUnsigned also uses this for decimal and
// refuses a to f by comparing with the base.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Line breaks need no trimming, since outside quotes they have already split the actions.
std::string Trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

// Cuts the script at semicolons and line breaks outside quotes, so set "a;b" 1 stays one action.
// Quotes and escapes are copied as written, because SplitWords decodes them later. An open quote
// takes in the rest of the script and is reported there.
std::vector<std::string> SplitPanelActions(const std::string &text) {
    std::vector<std::string> actions;
    std::string current;
    bool inQuote = false;
    // Blank pieces are dropped, so "\r\n", a doubled semicolon or a trailing one adds no action
    // and does not count towards the limit. Exactly kMostPanelActions actions are still accepted.
    auto keep = [&]() {
        if (current.find_first_not_of(" \t") != std::string::npos) {
            if (actions.size() >= kMostPanelActions)
                throw PanelScriptError("the panel script has more than " + std::to_string(kMostPanelActions) +
                                       " actions; a panel takes a few");
            actions.push_back(current);
        }
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuote) {
            current += c;
            // The escaped character is copied together with its backslash, so \" does not end the
            // quoted text and a semicolon after it does not split the action.
            if (c == '\\' && i + 1 < text.size()) current += text[++i];
            else if (c == '"') inQuote = false;
        } else if (c == ';' || c == '\n' || c == '\r') {
            keep();
        } else {
            if (c == '"') inQuote = true;
            current += c;
        }
    }
    // The last action usually has no separator after it.
    keep();
    return actions;
}

namespace {


// Cuts one action into words at blanks and tabs, decoding quoted ones: set "Top Size" 5 gives
// three words. A quote may only open a word, and a closing quote must be followed by a blank or
// the end, so "ab"c is an error and not two words.
std::vector<Word> SplitWords(const std::string &action, int position) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < action.size()) {
        if (action[i] == ' ' || action[i] == '\t') {
            ++i;
            continue;
        }
        Word word;
        const size_t start = i;
        if (action[i] == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < action.size()) {
                const char c = action[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    // A backslash as the last character leaves closed false, so it is reported as
                    // an unterminated quote and nothing past the end is read.
                    if (i + 1 >= action.size()) break;
                    const char e = action[i + 1];
                    if (e == '"' || e == '\\') {
                        word.text += e;
                        i += 2;
                    } else if (e == 'x' && i + 3 < action.size() && HexDigit(action[i + 2]) >= 0 &&
                               HexDigit(action[i + 3]) >= 0) {
                        // Exactly two hexadecimal digits make one byte: \x41 gives 4 * 16 + 1 =
                        // 65, the letter A. With fewer digits the sequence is an unknown escape. A
                        // character of several UTF-8 bytes takes one escape for each byte.
                        word.text += static_cast<char>(HexDigit(action[i + 2]) * 16 + HexDigit(action[i + 3]));
                        i += 4;
                    } else {
                        Fail(position, action, "unknown escape \"\\" + std::string(1, e) + "\"");
                    }
                    continue;
                }
                word.text += c;
                ++i;
            }
            if (!closed) Fail(position, action, "unterminated quote " + action.substr(start));
            if (i < action.size() && action[i] != ' ' && action[i] != '\t')
                Fail(position, action, "text after the closing quote of " + action.substr(start, i - start));
        } else {
            while (i < action.size() && action[i] != ' ' && action[i] != '\t') {
                if (action[i] == '"') Fail(position, action, "a quote inside the word \"" + action.substr(start, i - start + 1) + "\"");
                word.text += action[i++];
            }
        }
        word.written = action.substr(start, i - start);
        words.push_back(word);
    }
    return words;
}

// Accepts the text only if all of it is one finite decimal number, so "5x" and "1e999" fail. out
// is written only on success.
bool ParseNumber(const std::string &text, double &out) {
    if (text.empty()) return false;
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end != begin + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    // strtod also reads "inf", "nan" and hexadecimal floats; a user means none of them.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    out = v;
    return true;
}

// The limit is tested after every digit, so v is below 2^32 before each step and cannot wrap in 64
// bits, however long the text is. "1F" in base 16 goes 1, then 1 * 16 + 15 = 31. out is unchanged
// on failure.
bool ParseUnsigned(const std::string &digits, int base, uint32_t limit, uint32_t &out) {
    if (digits.empty()) return false;
    uint64_t v = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0 || d >= base) return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (v > limit) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// Quoted text is always a label, even if it looks like an index or an id. A bare number such as 12
// is refused, since it could mean either.
void ParseTarget(const Word &word, PanelAction &action) {
    if (word.quoted) {
        action.target = PanelAction::Target::Label;
        action.targetLabel = word.text;
        return;
    }
    const std::string &t = word.text;
    // The size test refuses a lone "#", and the limit keeps the index within a signed 32-bit
    // integer.
    if (t.size() > 1 && t[0] == '#' && ParseUnsigned(t.substr(1), 10, 0x7FFFFFFF, action.targetNumber)) {
        action.target = PanelAction::Target::Index;
        return;
    }
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
        ParseUnsigned(t.substr(2), 16, 0xFFFFFFFFu, action.targetNumber)) {
        action.target = PanelAction::Target::Id;
        return;
    }
    Fail(action.position, action.text,
         "bad target \"" + word.written + "\" (expected #N, a quoted label or a 0x id)");
}

// Reads everything from word first on as the value. A quoted word is an item's text and must stand
// alone; anything else must be one number or three.
void ParseValue(const std::vector<Word> &words, size_t first, PanelAction &action) {
    if (first >= words.size()) Fail(action.position, action.text, "missing value");
    if (words[first].quoted) {
        if (first + 1 != words.size())
            Fail(action.position, action.text, "unexpected \"" + words[first + 1].written + "\" after the value");
        action.value = PanelAction::Value::Item;
        action.item = words[first].text;
        return;
    }
    // A vector may be written with blanks after its commas: "1, 2, 3".
    std::string joined;
    for (size_t i = first; i < words.size(); ++i) {
        if (words[i].quoted) Fail(action.position, action.text, "unexpected \"" + words[i].written + "\" in the value");
        joined += words[i].text;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // An empty piece is kept, so "1,2," gives three parts and the empty last one then fails in
    // ParseNumber.
    for (;;) {
        const size_t comma = joined.find(',', start);
        parts.push_back(joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // This must come before the parts are parsed, because it keeps the index into action.numbers
    // below 3.
    if (parts.size() != 1 && parts.size() != 3)
        Fail(action.position, action.text, "bad value \"" + joined + "\" (expected a number or x,y,z)");
    for (size_t i = 0; i < parts.size(); ++i)
        if (!ParseNumber(parts[i], action.numbers[i]))
            Fail(action.position, action.text, "bad number \"" + parts[i] + "\"");
    action.value = parts.size() == 1 ? PanelAction::Value::Number : PanelAction::Value::Vector;
}

// A key: one character (its code; a single UTF-8 character up to U+FFFF), a
// name, or a number of two or more digits (decimal, or 0x hexadecimal).
void ParseKey(const Word &word, PanelAction &action) {
    const std::string &t = word.text;
    struct Named {
        const char *name;
        uint16_t code;
    };
    static const Named names[] = {{"enter", 13}, {"return", 13}, {"tab", 9}, {"space", 32}, {"escape", 27}, {"esc", 27}};
    // Quotes turn off names and numbers, leaving only the single-character rules. A quoted blank
    // therefore gives 32, while "tab" in quotes is an error.
    if (!word.quoted) {
        std::string lower;
        // Only ASCII letters are folded, so Enter and ENTER both match in any locale.
        for (char c : t) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        for (const Named &n : names)
            if (lower == n.name) {
                action.key = n.code;
                return;
            }
        uint32_t code = 0;
        // A single digit is left to the character rule below: key 5 gives the character 5, code
        // 53, while key 13 gives code 13 and key 0x41 gives 65.
        if ((t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && ParseUnsigned(t.substr(2), 16, 0xFFFF, code)) ||
            (t.size() > 1 && ParseUnsigned(t, 10, 0xFFFF, code))) {
            action.key = static_cast<uint16_t>(code);
            return;
        }
    }
    // An empty quoted key has no first byte to read. The 0 stands in for it, and the size tests
    // below then lead to the error.
    const unsigned char c0 = t.empty() ? 0 : static_cast<unsigned char>(t[0]);
    if (t.size() == 1 && c0 < 0x80) {
        action.key = c0;
        return;
    }
    // Lead bytes C0 and C1 are left out because they only start overlong forms. C3 A9 gives (3 <<
    // 6) | 0x29 = 233, which is U+00E9.
    if (t.size() == 2 && c0 >= 0xC2 && c0 <= 0xDF && (static_cast<unsigned char>(t[1]) & 0xC0) == 0x80) {
        action.key = static_cast<uint16_t>(((c0 & 0x1F) << 6) | (static_cast<unsigned char>(t[1]) & 0x3F));
        return;
    }
    if (t.size() == 3 && c0 >= 0xE0 && c0 <= 0xEF && (static_cast<unsigned char>(t[1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(t[2]) & 0xC0) == 0x80) {
        const uint32_t code = ((c0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(t[1]) & 0x3Fu) << 6) |
                              (static_cast<unsigned char>(t[2]) & 0x3Fu);
        // Refuses overlong forms and surrogates. E2 82 AC passes: 8192 + 128 + 44 = 8364, which is
        // U+20AC. Four-byte characters match no rule, as their codes do not fit the 16-bit key.
        if (code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) {
            action.key = static_cast<uint16_t>(code);
            return;
        }
    }
    Fail(action.position, action.text,
         "bad key \"" + word.written + "\" (expected a character, Enter, Tab, Space or a number)");
}

} // namespace

// Parses the whole script before returning, and any mistake throws, so the caller gets all the
// actions or none. Positions count from 1 and skip blank pieces, so messages number the actions as
// a user would.
std::vector<PanelAction> ParsePanelScript(const std::string &text) {
    std::vector<PanelAction> actions;
    int position = 0;
    for (const std::string &raw : SplitPanelActions(text)) {
        const std::string written = Trim(raw);
        if (written.empty()) continue;
        PanelAction action;
        action.position = ++position;
        action.text = written;
        const std::vector<Word> words = SplitWords(written, position);
        // The trimmed action is not empty, so SplitWords has either thrown or returned at least
        // one word.
        const Word &verb = words[0];
        if (verb.quoted) Fail(position, written, "expected an action, not \"" + verb.written + "\"");
        // Verbs must be in lower case, unlike key names: "Set" is an unknown action.
        const std::string &v = verb.text;
        if (v == "set") {
            action.kind = PanelAction::Kind::Set;
            if (words.size() < 2) Fail(position, written, "missing target");
            ParseTarget(words[1], action);
            ParseValue(words, 2, action);
        } else if (v == "click") {
            action.kind = PanelAction::Kind::Click;
            if (words.size() < 2) Fail(position, written, "missing target");
            ParseTarget(words[1], action);
            if (words.size() > 2) Fail(position, written, "unexpected \"" + words[2].written + "\" after the target");
        } else if (v == "key") {
            action.kind = PanelAction::Kind::Key;
            if (words.size() < 2) Fail(position, written, "missing key");
            ParseKey(words[1], action);
            if (words.size() > 2) Fail(position, written, "unexpected \"" + words[2].written + "\" after the key");
        } else if (v == "notify") {
            action.kind = PanelAction::Kind::Notify;
            if (words.size() < 2) Fail(position, written, "missing target");
            ParseTarget(words[1], action);
            ParseValue(words, 2, action);
            // ParseValue also accepts an item or a vector, so the kind is checked here. The code
            // must be whole and fit a signed 32-bit integer, whose limits a double holds exactly;
            // 2.5 is refused.
            const double code = action.numbers[0];
            if (action.value != PanelAction::Value::Number || code != std::floor(code) || code < -2147483648.0 ||
                code > 2147483647.0)
                Fail(position, written, "bad event code (expected a whole number)");
        } else if (v == "accept" || v == "cancel") {
            action.kind = v == "accept" ? PanelAction::Kind::Accept : PanelAction::Kind::Cancel;
            if (words.size() > 1) Fail(position, written, "unexpected \"" + words[1].written + "\" after " + v);
        } else {
            Fail(position, written, "unknown action \"" + verb.written + "\" (expected set, click, key, notify, accept or cancel)");
        }
        actions.push_back(action);
    }
    return actions;
}

} // namespace host
