// What morphhost tells on standard error: notes and errors, one line each
// and escaped, as much of them as -q and -v ask for, and the check that
// standard output took all that was printed there.
#pragma once

#include <string>

#include "tools/morphhost/cli.h"

namespace morphhost {

// Flushes standard output; throws UsageError when what was printed there
// could not all be written (a full disk behind a redirection), so that a
// listing cut short is not taken for a whole one.
void FinishStandardOutput();

// How much goes to standard error: -q errors and warnings only, -v a
// summary line per object as well.
enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity verbosity);
Verbosity CurrentVerbosity();

// "morphhost: TEXT" on standard error, escaped to one line.
void Note(const std::string &text);
// The same for a note that is no error (progress, what was not written
// because nothing was asked): left out with -q.
void Inform(const std::string &text);
// Notes the error (after `prefix`), then the lines it holds for after it.
void NoteError(const std::string &prefix, const UsageError &error);

// One line, already escaped, on standard error.
void NoteLine(const std::string &line);

} // namespace morphhost
