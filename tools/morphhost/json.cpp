/*
 * Turns values into indented JSON text. JsonString escapes one text, and JsonWriter appends to a
 * single string in call order. Before a value or key, beforeValue decides on comma and line break
 * from two pieces of state: a stack with one flag per open container, and a mark left by key. The
 * calls are not checked, so the caller must put a key before each member value of an object and
 * match each begin with its end.
 */
#include "tools/morphhost/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace morphhost {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(const std::string &text, std::size_t i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length;
    uint32_t code;
    if (lead < 0x80) return 1;
    // Leads 0xC0 and 0xC1 could only begin overlong two-byte forms. Leaving them out here is why
    // the final check has no case for length 2.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid, and the loop below must not read past
    // it.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is
        // 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not valid.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void AppendEscape(std::string &out, unsigned value) {
    // Room for six characters and the terminator, which holds for values up to 0xFFFF; JsonString
    // passes single bytes.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
    out += buffer;
}

} // namespace

std::string JsonString(const std::string &text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            AppendEscape(out, c);
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7f) AppendEscape(out, c);
            else out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

// The depth is the number of open containers, so callers must push or pop first_ before or after
// this call with care: the line is indented for the stack as it stands.
void JsonWriter::newline() {
    out_ += '\n';
    out_.append(first_.size() * 2, ' ');
}

// A value after a key stays on the key's line, and its comma was already settled when key called
// this. At top level nothing is written.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
        newline();
    }
}

JsonWriter &JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    // Pushed only after beforeValue has dealt with the enclosing container, whose flag must be the
    // one on top until then.
    first_.push_back(true);
    return *this;
}

// The pop comes before the line break so that the bracket lines up with the line that opened the
// container. An empty one closes at once, as {} or []. At least one container must be open.
void JsonWriter::close(char bracket) {
    bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    out_ += bracket;
}

JsonWriter &JsonWriter::endObject() {
    close('}');
    return *this;
}

JsonWriter &JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::endArray() {
    close(']');
    return *this;
}

JsonWriter &JsonWriter::key(const std::string &name) {
    beforeValue();
    out_ += JsonString(name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter &JsonWriter::value(const std::string &text) {
    beforeValue();
    out_ += JsonString(text);
    return *this;
}

JsonWriter &JsonWriter::value(const char *text) {
    if (!text) return null();
    return value(std::string(text));
}

JsonWriter &JsonWriter::value(long long number) {
    beforeValue();
    out_ += std::to_string(number);
    return *this;
}

JsonWriter &JsonWriter::value(double number) {
    beforeValue();
    // JSON has no infinities or NaN: they are written as null.
    if (!std::isfinite(number)) {
        out_ += "null";
        return *this;
    }
    // Shortest text that reads back as the same double.
    char buffer[40];
    // Tries rising precision and stops at the first text that reads back equal: 0.1 needs one
    // digit, 1/3 needs sixteen. Seventeen significant digits are enough for any double, so the
    // last pass always serves.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
        if (std::strtod(buffer, nullptr) == number) break;
    }
    out_ += buffer;
    return *this;
}

JsonWriter &JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::raw(const std::string &json) {
    beforeValue();
    // Later lines of the inserted text are shifted to the current depth. This cannot alter strings
    // written by JsonString, which escapes their line breaks.
    std::string indent = "\n" + std::string(first_.size() * 2, ' ');
    for (char c : json) {
        if (c == '\n') out_ += indent;
        else out_ += c;
    }
    return *this;
}

JsonWriter &JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

} // namespace morphhost
