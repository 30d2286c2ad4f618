// Help pages wrapped to the terminal's width (80 columns when standard
// output is no terminal): text lines with a hanging indent under their
// description column, command lines with shell continuations.
#pragma once

#include <string>

namespace morphhost {

// The columns help is wrapped to: the terminal's width, or 80.
int HelpWidth();

// `text` with every line wider than `width` columns broken at blanks.
std::string WrappedText(const std::string &text, int width);

// Writes `text` wrapped to HelpWidth() on standard output.
void PrintHelpText(const std::string &text);

} // namespace morphhost
