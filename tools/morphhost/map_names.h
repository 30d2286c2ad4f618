// Maps named on the command line and in scripts: NAME, or TYPE:NAME where
// maps of several types share the name ("MORF:Wave", "WGHT:Stiffness").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/object.h"

namespace morphhost {

// " (did you mean 'Tall'?)" for the object's map name nearest to `name`,
// among its maps of `types` (every map when empty); "" when none is near.
std::string NearestMap(const host::Object &object, const std::string &name, const std::vector<uint32_t> &types);

// The index in object.maps of the map `spec` names among the maps of
// `types` (every type when empty). A name that several of those maps share
// takes a type prefix. Throws UsageError "WHAT 'NAME' is ..." naming what
// is wrong, with the nearest name.
std::size_t ResolveMapName(const host::Object &object, const std::string &spec, const std::string &what,
                           const std::vector<uint32_t> &types);

// "MORF or SPOT" for the types, as messages name them (`conjunction` " or ").
std::string TypesText(const std::vector<uint32_t> &types, const char *conjunction);

// The four-character code of a type word ("MORF", "RGB "); 0 when the word
// is not four characters long.
uint32_t TypeCode(const std::string &word);

} // namespace morphhost
