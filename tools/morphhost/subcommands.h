// morphhost's subcommands, each returning the program's exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/morphhost/cli.h"

namespace morphhost {

// The module's commands: short name, server name and a line on each;
// `namesOnly`: the server names alone, one a line.
int ListCommands(const std::string &module, bool namesOnly);
// Layers, points and vertex maps of each object; status 3 when one could not
// be read (the others are still shown).
int ShowInfo(const std::vector<std::string> &paths);
// A run of one command on one object or a batch: each object is run and
// written on its own; the status is the worst of the objects'.
int RunCommand(const RunOptions &options);
// The project's version and the module's path and command count.
int ShowVersion(const std::string &module);
// `help TOPIC`: run, session, panel, exit, or a command of the module.
// `usage` is the program's general help, shown for no topic.
int ShowHelp(const std::string &topic, const std::string &module, const std::string &usage);
// The names of help topics, for suggestions.
std::vector<std::string> HelpTopics();

} // namespace morphhost
