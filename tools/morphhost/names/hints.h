// Hints after the module's message boxes: for each text a command can show,
// what to give morphhost so that the run goes through ("hint: give
// --current-morph with an absolute (SPOT) map, e.g. --current-morph Tall"),
// or why no hint is needed. The module's texts are never changed. A test
// checks that every message text in the module's sources has an entry.
#pragma once

#include <string>
#include <vector>

#include "host/object.h"

namespace morphhost {

struct MessageHint {
    const char *kind;    // "warning", "error" or "info"
    const char *text;    // the text as the module shows it; ending in '*': texts that begin so
    const char *command; // the server name of the command it is for; "" for every command
    const char *hint;    // what to give; "" when none is needed
    const char *noHint;  // why no hint is needed (when `hint` is "")
    // A text built while the command runs has no fixed form in the sources:
    // the source file that builds it, so the test can tell it is covered.
    const char *builtIn;
};

// Every entry; a command's own entries come before the ones for every command.
const std::vector<MessageHint> &MessageHints();

// The hint line's text after a message of `kind` and `text` from `command`
// (a server name), with "{SPOT}" and "{MORF}" replaced by the first map of
// that type in `object` (NAME when it has none); "" when there is none.
std::string HintFor(const std::string &command, const std::string &kind, const std::string &text,
                    const host::Object *object);

} // namespace morphhost
