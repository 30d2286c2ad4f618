// Selection specs: their parsing and the points they select (see selection.h).
#include "tools/morphhost/selection.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/map_names.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

const uint32_t kWeightType = 0x57474854u; // 'WGHT'

// Both ends are included and count foreground points, not object points; a single index such as 15
// is held as 15 to 15.
struct IndexRange {
    long first, last;
};

// A comparison with a number: "> 0.5", "<= 0".
struct Comparison {
    bool above = true;    // > or >=; else < or <=
    bool orEqual = false; // >= or <=
    double threshold = 0;
    // A NaN value fails all four comparisons, so its point is left out whichever way the sign
    // points.
    bool holds(double value) const {
        if (above) return orEqual ? value >= threshold : value > threshold;
        return orEqual ? value <= threshold : value < threshold;
    }
};

// A spec as read, before it meets an object.
struct SelectSpec {
    // The default is All, so ParseSelectSpec can return an untouched spec for "all".
    enum class Kind { All, None, Indices, Map, Plane, Weight } kind = Kind::All;
    std::vector<IndexRange> ranges; // Indices
    std::string name;               // Map, Weight: the map's name
    int axis = 0;                   // Plane: 0 x, 1 y, 2 z
    Comparison comparison;          // Plane, Weight
};

[[noreturn]] void NotASpec(const std::string &spec) {
    throw UsageError("selection " + Quoted(spec) +
                     " is not all, none, indices such as 0-9,15, map:NAME, a side such as x>0 or y<=0, "
                     "or weight:NAME>0.5");
}

// The index ranges of a spec such as "0-9,15"; throws naming the bad item.
std::vector<IndexRange> ParseIndexRanges(const std::string &spec) {
    std::vector<IndexRange> ranges;
    std::stringstream in(spec);
    std::string item;
    const long limit = 0x7fffffffL;
    while (std::getline(in, item, ',')) {
        // The search starts at the second character so that a leading minus is not taken for a
        // range dash: "-3" goes whole to ParseInteger, whose lower bound here is 0, while "0-9"
        // splits into "0" and "9".
        std::size_t dash = item.find('-', 1);
        IndexRange range{};
        if (dash == std::string::npos) {
            range.first = range.last = ParseInteger(item, "point index", 0, limit);
        } else {
            range.first = ParseInteger(item.substr(0, dash), "point index", 0, limit);
            range.last = ParseInteger(item.substr(dash + 1), "point index", 0, limit);
            if (range.last < range.first)
                throw UsageError("point range " + Quoted(item) + " runs backwards");
        }
        ranges.push_back(range);
    }
    // getline yields no empty item after a final comma, so "0-9," would otherwise read as "0-9".
    // The emptiness test comes first because back() needs a non-empty string.
    if (ranges.empty() || spec.back() == ',') NotASpec(spec);
    return ranges;
}

// The comparison at the start of `text` (">0.5", "<=-1"); throws naming `spec`.
Comparison ParseComparison(const std::string &text, const std::string &spec) {
    Comparison c;
    c.above = text[0] == '>';
    std::size_t at = 1;
    if (at < text.size() && text[at] == '=') {
        c.orEqual = true;
        ++at;
    }
    c.threshold = ParseNumber(text.substr(at), "selection " + Quoted(spec) + ": threshold");
    return c;
}

// The order of the tests settles overlaps: the prefixes come before the coordinate and index
// forms, so "map:x>0" names a map called "x>0" and "map:3" one called "3". Only what no earlier
// form claims is read as indices.
SelectSpec ParseSelectSpec(const std::string &spec) {
    SelectSpec s;
    if (spec == "all") return s;
    if (spec == "none") {
        s.kind = SelectSpec::Kind::None;
        return s;
    }
    if (spec.rfind("map:", 0) == 0) {
        s.kind = SelectSpec::Kind::Map;
        s.name = spec.substr(4);
        if (s.name.empty()) throw UsageError("selection " + Quoted(spec) + " names no map");
        return s;
    }
    if (spec.rfind("weight:", 0) == 0) {
        s.kind = SelectSpec::Kind::Weight;
        // The name runs to the last < or >, so that it may hold either.
        const std::size_t op = spec.find_last_of("<>");
        if (op == std::string::npos || op < 7)
            throw UsageError("selection " + Quoted(spec) + " needs a comparison: weight:NAME>0.5 or weight:NAME<=0.2");
        // The prefix takes 7 characters. In "weight:a>b>0.5" the last sign is at 10, so the name
        // is the 3 characters "a>b" and the comparison is ">0.5".
        s.name = spec.substr(7, op - 7);
        if (s.name.empty()) throw UsageError("selection " + Quoted(spec) + " names no weight map");
        s.comparison = ParseComparison(spec.substr(op), spec);
        return s;
    }
    if (spec.size() >= 3 && (spec[0] == 'x' || spec[0] == 'y' || spec[0] == 'z') && (spec[1] == '<' || spec[1] == '>')) {
        s.kind = SelectSpec::Kind::Plane;
        s.axis = spec[0] - 'x';
        s.comparison = ParseComparison(spec.substr(1), spec);
        return s;
    }
    // A word without a digit is no index list; a list's bad item is named.
    if (spec.find_first_of("0123456789") == std::string::npos) NotASpec(spec);
    s.kind = SelectSpec::Kind::Indices;
    s.ranges = ParseIndexRanges(spec);
    return s;
}

// "200 foreground points (layer 1: 120, layer 3: 80)".
std::string ForegroundCount(const host::Object &object, const std::vector<uint32_t> &foregroundLayers,
                            std::size_t count) {
    std::string text = std::to_string(count) + " foreground points (";
    bool first = true;
    // Walking the object's layers rather than the list gives object order and names a layer once
    // even if the list repeats it.
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        bool foreground = false;
        for (uint32_t f : foregroundLayers) foreground = foreground || f == l;
        if (!foreground) continue;
        text += (first ? "layer " : ", layer ") + std::to_string(object.layers[l].number) + ": " +
                std::to_string(object.layers[l].pointCount);
        first = false;
    }
    return text + ", counted layer after layer in the object's order)";
}

} // namespace

// The parsed result is dropped: the throw is the whole check, and ResolveSelection parses with the
// same function, so both accept the same forms.
void CheckSelectSpec(const std::string &spec) { ParseSelectSpec(spec); }

// Each entry of foregroundLayers must be a valid index into object.layers, as it is used directly
// as a subscript. The result is ascending and free of repeats for each kind of spec, because
// points are tested in object order.
std::vector<uint32_t> ResolveSelection(const host::Object &object,
                                       const std::vector<uint32_t> &foregroundLayers,
                                       const std::string &spec) {
    const SelectSpec s = ParseSelectSpec(spec);
    std::vector<uint8_t> foreground(object.layers.size(), 0);
    for (uint32_t layer : foregroundLayers) foreground[layer] = 1;
    // The foreground points, in object order.
    std::vector<uint32_t> points;
    for (std::size_t p = 0; p < object.pointCount(); ++p)
        if (foreground[object.pointLayer[p]]) points.push_back(static_cast<uint32_t>(p));

    std::vector<uint32_t> selected;
    switch (s.kind) {
    case SelectSpec::Kind::All: return points;
    case SelectSpec::Kind::None: return {};
    case SelectSpec::Kind::Map: {
        // Points holding a value in any map of that name, whatever its type.
        std::vector<const host::VertexMap *> maps;
        for (const host::VertexMap &map : object.maps)
            if (map.name == s.name) maps.push_back(&map);
        // A name given as info prints it, escapes and all ("a\x00b").
        const std::optional<std::string> unescaped = maps.empty() ? UnescapedName(s.name) : std::nullopt;
        for (const host::VertexMap &map : object.maps)
            if (unescaped && map.name == *unescaped) maps.push_back(&map);
        // TYPE:NAME (SPOT:pose) takes the one map of that type and name, as
        // elsewhere where two maps share a name.
        if (maps.empty() && s.name.size() > 5 && s.name[4] == ':')
            if (const host::VertexMap *typed = object.findMap(TypeCode(s.name.substr(0, 4)), s.name.substr(5)))
                maps.push_back(typed);
        if (maps.empty())
            throw UsageError("selection map " + Quoted(s.name) + " is not in the object" +
                             NearestMap(object, s.name, {}));
        // valueAt is tested as a pointer, so a held value of 0 counts too. Leaving the inner loop
        // at the first map that holds one keeps a point in two such maps from being listed twice.
        for (uint32_t p : points) {
            for (const host::VertexMap *map : maps) {
                if (map->valueAt(p)) {
                    selected.push_back(p);
                    break;
                }
            }
        }
        return selected;
    }
    case SelectSpec::Kind::Plane:
        // Positions lie three to a point: y of point 4 is element 4 * 3 + 1 = 13.
        for (uint32_t p : points)
            if (s.comparison.holds(object.positions[std::size_t(p) * 3 + std::size_t(s.axis)])) selected.push_back(p);
        return selected;
    case SelectSpec::Kind::Weight: {
        const host::VertexMap &map = object.maps[ResolveMapName(object, s.name, "weight map", {kWeightType})];
        for (uint32_t p : points) {
            // No value is not the same as zero: a point without one is skipped even by
            // weight:NAME<0.5. A map of dimension 0 has no value[0] to read, so it selects
            // nothing.
            const float *value = map.dimension > 0 ? map.valueAt(p) : nullptr;
            if (value && s.comparison.holds(value[0])) selected.push_back(p);
        }
        return selected;
    }
    case SelectSpec::Kind::Indices: break;
    }
    // Setting flags first makes the order and overlap of ranges irrelevant: "5,0-3,2-4" selects
    // points 0 to 5 once each.
    std::vector<uint8_t> chosen(points.size(), 0);
    for (const IndexRange &range : s.ranges) {
        // Checking the last index is enough, as parsing has ensured 0 <= first <= last.
        if (static_cast<std::size_t>(range.last) >= points.size())
            throw UsageError("point index " + Quoted(std::to_string(range.last)) + " is beyond the " +
                             ForegroundCount(object, foregroundLayers, points.size()));
        for (long i = range.first; i <= range.last; ++i) chosen[static_cast<std::size_t>(i)] = 1;
    }
    // Positions among the foreground points turn into object point indices here: if those points
    // are 10, 11 and 12, index 1 selects 11.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (chosen[i]) selected.push_back(points[i]);
    return selected;
}

} // namespace morphhost
