// morphhost's command line, read with CLI11: the subcommands, their options
// and their help.
#pragma once

#include <string>
#include <vector>

namespace morphhost {

// Parses the arguments (without the program name) and runs the subcommand;
// returns the exit status. Throws UsageError for errors found after parsing.
int RunApp(const std::vector<std::string> &args);

} // namespace morphhost
