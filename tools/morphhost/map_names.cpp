// Maps named by NAME or TYPE:NAME (see map_names.h).
#include "tools/morphhost/map_names.h"

#include <algorithm>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// An empty type list means no restriction, so every map passes.
bool OfTypes(const host::VertexMap &map, const std::vector<uint32_t> &types) {
    return types.empty() || std::find(types.begin(), types.end(), map.type) != types.end();
}

} // namespace

std::string NearestMap(const host::Object &object, const std::string &name, const std::vector<uint32_t> &types) {
    // Only maps that pass the type filter are candidates, so a suggestion always names a map the
    // caller would accept.
    std::vector<std::string> names;
    for (const host::VertexMap &map : object.maps)
        if (OfTypes(map, types)) names.push_back(map.name);
    const std::string nearest = NearestName(name, names);
    return nearest.empty() ? "" : " (did you mean " + Quoted(nearest) + "?)";
}

std::string TypesText(const std::vector<uint32_t> &types, const char *conjunction) {
    std::string text;
    // The conjunction goes before the last type only: with " or ", three types read "A, B or C",
    // two read "A or B", and a single one stands alone.
    for (std::size_t i = 0; i < types.size(); ++i)
        text += (i == 0 ? "" : i + 1 == types.size() ? conjunction : ", ") + host::FourCcText(types[i]);
    return text;
}

uint32_t TypeCode(const std::string &word) {
    if (word.size() != 4) return 0;
    // The first character lands in the top byte, so "MORF" gives 0x4D4F5246. The uint8_t casts
    // keep a character above 0x7F from sign-extending over the bytes above it.
    return (uint32_t(uint8_t(word[0])) << 24) | (uint32_t(uint8_t(word[1])) << 16) |
           (uint32_t(uint8_t(word[2])) << 8) | uint32_t(uint8_t(word[3]));
}

// Tries the whole spec as a name first, then as TYPE:NAME, and last its unescaped form through the
// same steps. Whole names win, so a map really called "MORF:Wave" is found before any prefix is
// read.
std::size_t ResolveMapName(const host::Object &object, const std::string &spec, const std::string &what,
                           const std::vector<uint32_t> &types) {
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < object.maps.size(); ++i)
        if (object.maps[i].name == spec && OfTypes(object.maps[i], types)) named.push_back(i);
    if (named.size() > 1) {
        // The choices use the prefixed form read further down: "Wave" held by a MORF and a WGHT
        // map gives "MORF:Wave or WGHT:Wave".
        std::string choices;
        for (std::size_t k = 0; k < named.size(); ++k) {
            const std::string type = host::FourCcText(object.maps[named[k]].type);
            choices += (k == 0 ? "" : k + 1 == named.size() ? " or " : ", ") + type + ":" + EscapedLine(spec);
        }
        std::vector<uint32_t> found;
        for (std::size_t i : named) found.push_back(object.maps[i].type);
        throw UsageError(what + " " + Quoted(spec) + " is both a " + TypesText(found, " and a ") + " map; write " + choices);
    }
    if (named.size() == 1) return named[0];
    // A type prefix picks one of several maps that share a name.
    if (spec.size() > 5 && spec[4] == ':') {
        const uint32_t type = TypeCode(spec.substr(0, 4));
        // The size check above guarantees at least one character after the colon.
        const std::string rest = spec.substr(5);
        for (std::size_t i = 0; i < object.maps.size(); ++i)
            if (object.maps[i].type == type && object.maps[i].name == rest && OfTypes(object.maps[i], types))
                return i;
    }
    // A name given as info prints it, escapes and all ("a\x00b").
    if (const std::optional<std::string> unescaped = UnescapedName(spec))
        return ResolveMapName(object, *unescaped, what, types);
    const std::string kind = types.empty() ? std::string(" is not a map of the object")
                                           : " is not a " + TypesText(types, " or ") + " map of the object";
    throw UsageError(what + " " + Quoted(spec) + kind + NearestMap(object, spec, types));
}

} // namespace morphhost
