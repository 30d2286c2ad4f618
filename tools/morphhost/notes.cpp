// Notes and errors on standard error (see notes.h).
#include "tools/morphhost/notes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/morphhost/text/text.h"

namespace morphhost {

void NoteLine(const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void FinishStandardOutput() {
    // The flush writes out what is still buffered; ferror also catches a failure of an earlier
    // write, which a later successful flush would not report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw UsageError(std::string("cannot write standard output: ") + std::strerror(errno));
}

namespace {
Verbosity gVerbosity = Verbosity::Normal;
} // namespace

void SetVerbosity(Verbosity verbosity) { gVerbosity = verbosity; }
Verbosity CurrentVerbosity() { return gVerbosity; }

void Note(const std::string &text) { NoteLine("morphhost: " + EscapedLine(text)); }

void Inform(const std::string &text) {
    if (gVerbosity != Verbosity::Quiet) Note(text);
}

// The message goes through Note and is escaped there. The lines of `after` go out as they are, so
// whoever fills them must escape them first.
void NoteError(const std::string &prefix, const UsageError &error) {
    Note(prefix + error.what());
    for (const std::string &line : error.after) NoteLine(line);
}

} // namespace morphhost
