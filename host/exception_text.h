// Exceptions of the libraries under the host (the JSON parser, the file
// system, the standard containers) put in plain words for messages: what
// went wrong and where, never the library's own text.
#pragma once

#include <exception>
#include <string>

namespace host {

// "a syntax error at byte 12", "a value of the wrong type", "Permission
// denied ('out/a.lwo')", "a size too large", ...; "an unexpected error" for
// an exception of no kind known here.
std::string ExceptionText(const std::exception &error);

} // namespace host
