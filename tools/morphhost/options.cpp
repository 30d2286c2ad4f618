// Parsing of morphhost's options and layer lists, and the resolution of the
// foreground layers and the current morph against an object (selection
// specs are in selection.cpp).
#include "tools/morphhost/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/map_types.h"
#include "tools/morphhost/map_names.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

// The limits must lie within the range of int, because the result is narrowed to it only after the
// range check.
int ParseInteger(const std::string &word, const std::string &what, long minimum, long maximum) {
    const char *text = word.c_str();
    char *end = nullptr;
    errno = 0;
    // strtol alone would accept leading blanks and a plus sign, so the characters are checked
    // first; a minus counts only in front of something else.
    bool digitsOnly = !word.empty();
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && word.size() > 1)) digitsOnly = false;
    }
    long value = digitsOnly ? std::strtol(text, &end, 10) : 0;
    // The order of the tests matters: end is still null when digitsOnly is false. errno catches
    // numbers too large for long.
    if (!digitsOnly || errno != 0 || *end != '\0')
        throw UsageError(what + " " + Quoted(word) + " is not a whole number");
    if (value < minimum || value > maximum)
        throw UsageError(what + " " + Quoted(word) + " is outside " + std::to_string(minimum) +
                         "-" + std::to_string(maximum));
    return static_cast<int>(value);
}

double ParseNumber(const std::string &word, const std::string &what) {
    // A plain decimal number: strtod would also take "inf", "nan" and hexadecimal.
    char *end = nullptr;
    const bool plain = !word.empty() && word.find_first_not_of("0123456789.eE+-") == std::string::npos;
    errno = 0;
    const double value = plain ? std::strtod(word.c_str(), &end) : 0;
    if (!plain || *end != '\0')
        throw UsageError(what + " " + Quoted(word) + " is not a number");
    // Too large (1e400) or too small (1e-400) for a double: refused alike,
    // rather than taken as an infinity or as 0.
    if (errno == ERANGE || !std::isfinite(value))
        throw UsageError(what + " " + Quoted(word) + " is not a number in range (about 1e-308 to 1e308 in size)");
    return value;
}

// The product word carries the build in 12 bits and the major version in 4.
uint32_t ParseBuild(const std::string &word) { return static_cast<uint32_t>(ParseInteger(word, "build", 0, 4095)); }
uint32_t ParseMajor(const std::string &word) {
    return static_cast<uint32_t>(ParseInteger(word, "major version", 0, 15));
}

// "all" counts only as the whole word; in "1,all" it fails as a number.
std::vector<int> ParseLayerList(const std::string &word) {
    if (word == "all") return {kAllLayers};
    std::vector<int> layers;
    std::stringstream in(word);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Layer numbers in LWO2 files are 16-bit.
        int number = ParseInteger(item, "layer", 0, 65535);
        // Compares numbers, not texts, so "1,01" is refused as a repeat.
        for (int existing : layers)
            if (existing == number) throw UsageError("layer " + Quoted(item) + " named twice");
        layers.push_back(number);
    }
    // getline yields no empty last item for "1,2,", so the trailing comma is checked here. The
    // test for an empty list comes first because back() needs a non-empty word.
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

NormalsOption ParseNormals(const std::string &word) {
    if (word == "keep") return NormalsOption::Keep;
    if (word == "follow") return NormalsOption::Follow;
    if (word == "recompute") return NormalsOption::Recompute;
    throw UsageError("normals " + Quoted(word) + " is not keep, follow or recompute");
}

bool ParseSpace(const std::string &word) {
    if (word == "world") return true;
    if (word == "local") return false;
    throw UsageError("space " + Quoted(word) + " is not local (each mesh's own frame) or world (the scene's)");
}

const char *SelectionModeName(SelectionMode mode) {
    switch (mode) {
    case SelectionMode::Point: return "point";
    case SelectionMode::Polygon: return "polygon";
    case SelectionMode::Edge: return "edge";
    }
    return "point";
}

std::vector<uint32_t> ResolveLayers(const host::Object &object, const std::vector<int> &layers) {
    std::vector<uint32_t> indices;
    if (object.layers.empty()) throw UsageError("the object has no layers");
    // Without --layers the foreground is the whole object, as a command-line
    // user means "the file": every layer of an LWO2 object, every mesh of a
    // glTF one.
    if (layers.empty() || (layers.size() == 1 && layers[0] == kAllLayers)) {
        for (std::size_t i = 0; i < object.layers.size(); ++i) indices.push_back(static_cast<uint32_t>(i));
        return indices;
    }
    // A number names every layer the file gives it: a file may number two
    // layers alike, and neither is then out of reach (nor picked silently).
    for (int number : layers) {
        bool found = false;
        for (std::size_t i = 0; i < object.layers.size(); ++i)
            if (object.layers[i].number == number) {
                indices.push_back(static_cast<uint32_t>(i));
                found = true;
            }
        if (!found) throw UsageError("layer " + Quoted(std::to_string(number)) + " is not in the object");
    }
    return indices;
}

// Only relative and absolute morph maps qualify; the name and type are taken from the map found.
CurrentMorph ResolveCurrentMorph(const host::Object &object, const std::string &name) {
    const host::VertexMap &map =
        object.maps[ResolveMapName(object, name, "current morph", {MAP_TYPE_MORF, MAP_TYPE_SPOT})];
    return {map.name, map.type};
}

// Loaders such as dlopen search their library path for a name without a slash, so a bare "m.so"
// becomes "./m.so". An empty path stays empty.
std::string ModulePathOption(const std::string &path) {
    if (path.empty()) return path;
    if (path.find('/') != std::string::npos) return path;
#ifdef _WIN32
    // A colon marks a drive, as in "C:m.dll", which must not get a prefix.
    if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos) return path;
    return ".\\" + path;
#else
    return "./" + path;
#endif
}

} // namespace morphhost
