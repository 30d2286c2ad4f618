// Short names of the module's commands ("round" for RozezEredaDaror), usable
// wherever morphhost takes a command name, each with a one-line description
// for `morphhost list`.
#pragma once

#include <string>
#include <vector>

namespace morphhost {

struct CommandAlias {
    const char *shortName; // "round"
    const char *command;   // the server name, "RozezEredaDaror"
    const char *brief;     // one line for `morphhost list`
};

// Every short name, in the order of the module's server table.
const std::vector<CommandAlias> &CommandAliases();
// The alias entry of a command given by its short or its server name, or null.
const CommandAlias *FindCommandAlias(const std::string &name);
// The server name of a command given by either name; `name` itself when it
// is neither (left for the module's list to refuse, with the nearest names).
std::string ServerNameOf(const std::string &name);

} // namespace morphhost
