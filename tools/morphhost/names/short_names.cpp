// The short names of the module's commands and their one-line descriptions.
#include "tools/morphhost/names/short_names.h"

namespace morphhost {

// Maps short command names to server names through one constant list, built on the first call and
// shared by every later one. FindCommandAlias searches that list, and ServerNameOf builds on its
// result.
const std::vector<CommandAlias> &CommandAliases() {
    static const std::vector<CommandAlias> aliases = {
        {"apply", "Apply_Morphs", "bake a weighted blend of up to eight morph maps into the base shape"},
        {"diff", "Dedud_Aviv", "write the differences between neighbours of a chain of shapes into relative morphs"},
        {"diff2", "Dedud_Aviv2", "write the differences between each shape of a chain and the first"},
        {"scale", "Scale_Morph", "scale morph values (and the base shape) about a centre"},
        {"rotate", "Ruzera_Vazar", "rotate morph values (and the base shape) about an axis through a centre"},
        {"reset-abs", "SetAbsMorphVal", "set the current absolute morph's values to the base positions"},
        {"round", "RozezEredaDaror", "round relative morph values to a decimal digit"},
        {"axis", "MorphModAnyAxis", "set, add to or multiply a relative morph's components per axis"},
    };
    return aliases;
}

// Compares exactly, case included, in list order. The pointer leads into the static list, so it
// stays valid and the caller must not free it.
const CommandAlias *FindCommandAlias(const std::string &name) {
    for (const CommandAlias &alias : CommandAliases())
        if (name == alias.shortName || name == alias.command) return &alias;
    return nullptr;
}

// Takes "round" and "RozezEredaDaror" alike to "RozezEredaDaror"; an unknown word comes back
// unchanged, without an error.
std::string ServerNameOf(const std::string &name) {
    const CommandAlias *alias = FindCommandAlias(name);
    return alias ? alias->command : name;
}

} // namespace morphhost
