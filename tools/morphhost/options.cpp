// Parsing of morphhost's options, layer lists, selection specs and the
// resolution of the modeller state against an object.
#include "tools/morphhost/cli.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/map_types.h"
#include "tools/morphhost/text.h"

namespace morphhost {

namespace {

std::string Quoted(const std::string &word) { return "'" + EscapedLine(word) + "'"; }

// " (did you mean 'Tall'?)" for the object's map name nearest to `name`,
// among its morph maps when `morphsOnly`.
std::string NearestMap(const host::Object &object, const std::string &name, bool morphsOnly) {
    std::vector<std::string> names;
    for (const host::VertexMap &map : object.maps)
        if (!morphsOnly || map.type == MAP_TYPE_MORF || map.type == MAP_TYPE_SPOT) names.push_back(map.name);
    const std::string nearest = NearestName(name, names);
    return nearest.empty() ? "" : " (did you mean " + Quoted(nearest) + "?)";
}

bool ParseMapSelector(const std::string &spec, std::string &name) {
    if (spec.rfind("map:", 0) != 0) return false;
    name = spec.substr(4);
    return true;
}

} // namespace

int ParseInteger(const std::string &word, const std::string &what, long minimum, long maximum) {
    const char *text = word.c_str();
    char *end = nullptr;
    errno = 0;
    bool digitsOnly = !word.empty();
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && word.size() > 1)) digitsOnly = false;
    }
    long value = digitsOnly ? std::strtol(text, &end, 10) : 0;
    if (!digitsOnly || errno != 0 || *end != '\0')
        throw UsageError(what + " " + Quoted(word) + " is not a whole number");
    if (value < minimum || value > maximum)
        throw UsageError(what + " " + Quoted(word) + " is outside " + std::to_string(minimum) +
                         "-" + std::to_string(maximum));
    return static_cast<int>(value);
}

// The product word carries the build in 12 bits and the major version in 4.
uint32_t ParseBuild(const std::string &word) { return static_cast<uint32_t>(ParseInteger(word, "build", 0, 4095)); }
uint32_t ParseMajor(const std::string &word) {
    return static_cast<uint32_t>(ParseInteger(word, "major version", 0, 15));
}

std::vector<int> ParseLayerList(const std::string &word) {
    std::vector<int> layers;
    std::stringstream in(word);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Layer numbers in LWO2 files are 16-bit.
        int number = ParseInteger(item, "layer", 0, 65535);
        for (int existing : layers)
            if (existing == number) throw UsageError("layer " + Quoted(item) + " named twice");
        layers.push_back(number);
    }
    if (layers.empty() || word.back() == ',')
        throw UsageError("layer list " + Quoted(word) + " is not of the form N,N,...");
    return layers;
}

SelectionMode ParseSelectionMode(const std::string &word) {
    if (word == "point") return SelectionMode::Point;
    if (word == "polygon") return SelectionMode::Polygon;
    if (word == "edge") return SelectionMode::Edge;
    throw UsageError("selection mode " + Quoted(word) + " is not point, polygon or edge");
}

const char *SelectionModeName(SelectionMode mode) {
    switch (mode) {
    case SelectionMode::Point: return "point";
    case SelectionMode::Polygon: return "polygon";
    case SelectionMode::Edge: return "edge";
    }
    return "point";
}

namespace {

struct IndexRange {
    long first, last;
};

// The index ranges of a spec such as "0-9,15"; throws naming the bad item.
std::vector<IndexRange> ParseIndexRanges(const std::string &spec) {
    std::vector<IndexRange> ranges;
    std::stringstream in(spec);
    std::string item;
    const long limit = 0x7fffffffL;
    while (std::getline(in, item, ',')) {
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
    if (ranges.empty() || spec.back() == ',')
        throw UsageError("selection " + Quoted(spec) +
                         " is not all, none, map:NAME or indices such as 0-9,15");
    return ranges;
}

} // namespace

void CheckSelectSpec(const std::string &spec) {
    std::string name;
    if (spec == "all" || spec == "none") return;
    if (ParseMapSelector(spec, name)) {
        if (name.empty()) throw UsageError("selection " + Quoted(spec) + " names no map");
        return;
    }
    ParseIndexRanges(spec);
}

std::vector<uint32_t> ResolveLayers(const host::Object &object, const std::vector<int> &layers) {
    std::vector<uint32_t> indices;
    if (object.layers.empty()) throw UsageError("the object has no layers");
    if (layers.empty()) {
        indices.push_back(0);
        return indices;
    }
    for (int number : layers) {
        int index = object.layerIndex(number);
        if (index < 0)
            throw UsageError("layer " + Quoted(std::to_string(number)) + " is not in the object");
        indices.push_back(static_cast<uint32_t>(index));
    }
    return indices;
}

std::vector<uint32_t> ResolveSelection(const host::Object &object,
                                       const std::vector<uint32_t> &foregroundLayers,
                                       const std::string &spec) {
    std::vector<uint8_t> foreground(object.layers.size(), 0);
    for (uint32_t layer : foregroundLayers) foreground[layer] = 1;
    // The foreground points, in object order.
    std::vector<uint32_t> points;
    for (std::size_t p = 0; p < object.pointCount(); ++p)
        if (foreground[object.pointLayer[p]]) points.push_back(static_cast<uint32_t>(p));

    std::string mapName;
    if (spec == "all") return points;
    if (spec == "none") return {};
    if (ParseMapSelector(spec, mapName)) {
        if (mapName.empty()) throw UsageError("selection " + Quoted(spec) + " names no map");
        // Points holding a value in any map of that name, whatever its type.
        std::vector<const host::VertexMap *> maps;
        for (const host::VertexMap &map : object.maps)
            if (map.name == mapName) maps.push_back(&map);
        if (maps.empty())
            throw UsageError("selection map " + Quoted(mapName) + " is not in the object" +
                             NearestMap(object, mapName, false));
        std::vector<uint32_t> selected;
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
    std::vector<uint8_t> chosen(points.size(), 0);
    for (const IndexRange &range : ParseIndexRanges(spec)) {
        if (static_cast<std::size_t>(range.last) >= points.size())
            throw UsageError("point index " + Quoted(std::to_string(range.last)) + " is beyond the " +
                             std::to_string(points.size()) + " foreground points");
        for (long i = range.first; i <= range.last; ++i) chosen[static_cast<std::size_t>(i)] = 1;
    }
    std::vector<uint32_t> selected;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (chosen[i]) selected.push_back(points[i]);
    return selected;
}

CurrentMorph ResolveCurrentMorph(const host::Object &object, const std::string &name) {
    auto find = [&](uint32_t type, const std::string &mapName) {
        return object.findMap(type, mapName) != nullptr;
    };
    bool morf = find(MAP_TYPE_MORF, name), spot = find(MAP_TYPE_SPOT, name);
    if (morf && spot)
        throw UsageError("current morph " + Quoted(name) +
                         " is both a MORF and a SPOT map; write MORF:" + name + " or SPOT:" + name);
    if (morf) return {name, MAP_TYPE_MORF};
    if (spot) return {name, MAP_TYPE_SPOT};
    // A type prefix picks one of two maps that share a name.
    if (name.size() > 5 && name[4] == ':') {
        std::string prefix = name.substr(0, 4), rest = name.substr(5);
        if (prefix == "MORF" && find(MAP_TYPE_MORF, rest)) return {rest, MAP_TYPE_MORF};
        if (prefix == "SPOT" && find(MAP_TYPE_SPOT, rest)) return {rest, MAP_TYPE_SPOT};
    }
    throw UsageError("current morph " + Quoted(name) + " is not a MORF or SPOT map of the object" +
                     NearestMap(object, name, true));
}

std::string ModulePathOption(const std::string &path) {
    if (path.empty()) return path;
    if (path.find('/') != std::string::npos) return path;
#ifdef _WIN32
    if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos) return path;
    return ".\\" + path;
#else
    return "./" + path;
#endif
}

} // namespace morphhost
