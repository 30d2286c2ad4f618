// A small streaming JSON writer for morphhost's reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morphhost {

// JSON string literal of `text`, quotes included. Control characters are
// escaped; bytes that are not valid UTF-8 become \u00XX (the byte's value as a
// code point), so the report is always valid JSON and no byte is lost.
std::string JsonString(const std::string &text);

// Builds a JSON document. Keys and values are written in call order; the
// writer keeps track of commas and indentation.
class JsonWriter {
public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    JsonWriter &key(const std::string &name);
    JsonWriter &value(const std::string &text);
    JsonWriter &value(const char *text);
    JsonWriter &value(long long number);
    JsonWriter &value(int number) { return value(static_cast<long long>(number)); }
    JsonWriter &value(unsigned number) { return value(static_cast<long long>(number)); }
    JsonWriter &value(unsigned long number) { return value(static_cast<long long>(number)); }
    JsonWriter &value(unsigned long long number) { return value(static_cast<long long>(number)); }
    JsonWriter &value(long number) { return value(static_cast<long long>(number)); }
    JsonWriter &value(double number);
    JsonWriter &value(bool flag);
    JsonWriter &null();
    // Writes a complete JSON value produced by another writer.
    JsonWriter &raw(const std::string &json);
    const std::string &text() const { return out_; }

private:
    void beforeValue();
    void newline();
    void close(char bracket);
    std::string out_;
    std::vector<bool> first_; // per open container: no member written yet
    bool afterKey_ = false;
};

} // namespace morphhost
