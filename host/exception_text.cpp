// Library exceptions in plain words (see exception_text.h).
#include "host/exception_text.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace host {

// Turns a caught exception into a short phrase by trying its dynamic type against known library
// kinds, one after another, and falls back to a general phrase when none fits.
std::string ExceptionText(const std::exception &error) {
    if (auto *parse = dynamic_cast<const nlohmann::json::parse_error *>(&error))
        return "a syntax error at byte " + std::to_string(parse->byte);
    if (auto *type = dynamic_cast<const nlohmann::json::type_error *>(&error))
        return type->id == 316 ? "a text that is not valid UTF-8" : "a value of the wrong type";
    if (dynamic_cast<const nlohmann::json::out_of_range *>(&error)) return "a value out of range";
    // This base class of the JSON library's exceptions must be tried after the three kinds above,
    // which derive from it and would otherwise lose their own phrases.
    if (dynamic_cast<const nlohmann::json::exception *>(&error)) return "malformed JSON";
    if (auto *file = dynamic_cast<const std::filesystem::filesystem_error *>(&error)) {
        std::string text = file->code().message();
        // The path is left out when the exception carries none, so no empty quotes appear.
        if (!file->path1().empty()) text += " ('" + file->path1().u8string() + "')";
        return text;
    }
    if (dynamic_cast<const std::bad_alloc *>(&error)) return "out of memory";
    if (dynamic_cast<const std::length_error *>(&error)) return "a size too large";
    if (dynamic_cast<const std::out_of_range *>(&error)) return "a number or an index out of range";
    if (dynamic_cast<const std::invalid_argument *>(&error)) return "not a number";
    return "an unexpected error";
}

} // namespace host
