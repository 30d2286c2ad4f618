// `morphhost diff A B`: what differs between two objects: their layers, the
// points that moved (how many, the largest move), and per vertex map the
// points whose value appeared, vanished or changed (with the largest
// change); exit status 0 when nothing differs, 1 when something does.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/compare.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/numbers.h"
#include "tools/morphhost/subcommands.h"
#include "tools/morphhost/text.h"

namespace morphhost {

// Loads two objects, compares them once and prints the result as text lines or as one JSON
// document. ShowDiff drives it: it checks the options, loads both sides, and hands the one
// ObjectDiff to DiffLines or DiffJson, then takes the exit status from the same diff, so output
// and status rest on one comparison. The diff holds layer indices and pointers to vertex maps
// rather than copies, so both loaded objects have to outlive it and be passed along with it.
const char kDiffHelp[] =
    "morphhost diff A B [--tolerance T] [--json]\n"
    "\n"
    "Compares two objects (- is standard input for one of them), point by point\n"
    "in object order, and prints what differs, nothing when nothing does:\n"
    "\n"
    "  layer N: ...            a layer whose number, name or point count differs\n"
    "  points: N in A, M in B  the point counts, when they differ\n"
    "  points moved: N, largest move D (point P)\n"
    "  map TYPE \"NAME\": N appeared, N vanished, N changed, largest change D (point P)\n"
    "                          per vertex map (matched by type and name) that\n"
    "                          differs; a map in one object only is named so\n"
    "\n"
    "A move or change is the distance between the two positions or values; one at\n"
    "or below the tolerance counts as none (a NaN or infinite one is inf and always\n"
    "counts). Points beyond the smaller object's count are not compared. Polygons,\n"
    "surfaces and other chunks are not compared.\n"
    "\n"
    "  --tolerance T   moves and changes at or below T count as none (default 0)\n"
    "  --json          one JSON document: {\"a\", \"b\", \"tolerance\", \"same\",\n"
    "                    \"layers\": [{\"index\",\n"
    "                                \"a\": {\"number\", \"name\", \"points\"} or null,\n"
    "                                \"b\": the same}],\n"
    "                    \"points\": {\"a\", \"b\", \"moved\", \"largestMove\",\n"
    "                               \"largestMovePoint\"},\n"
    "                    \"maps\": [{\"type\", \"name\", \"inA\", \"inB\", \"appeared\",\n"
    "                              \"vanished\", \"changed\", \"largestChange\",\n"
    "                              \"largestChangePoint\"}]}\n"
    "                  listing only the layers and maps that differ; a largest move\n"
    "                  or change and its point are null when there is none, and\n"
    "                  an infinite one is null with its point given.\n"
    "\n"
    "Exit status 0 the objects are the same, 1 they differ, 3 an error (an object\n"
    "could not be read), as cmp and diff have it.\n";

namespace {

Json LayerJson(const host::Object &object, std::size_t l) {
    // The index may come from the other object's longer list. With 2 layers in A and 3 in B, index
    // 2 gives null for A and a full entry for B.
    if (l >= object.layers.size()) return nullptr;
    Json json;
    json["number"] = object.layers[l].number;
    PutText(json, "name", object.layers[l].name);
    json["points"] = object.layers[l].pointCount;
    return json;
}

// Writes the distance and its point under two keys. Count 3, distance 0.5, point 7 gives 0.5 and
// 7; count 0 gives null twice, so the initial distance of -1 never shows.
void PutLargest(Json &json, const char *key, const char *pointKey, const Largest &largest) {
    // JSON has no infinity, so an infinite distance becomes null too; the point, still given,
    // tells it from no change.
    json[key] = largest.count && !std::isinf(largest.distance) ? JsonDouble(largest.distance) : Json(nullptr);
    json[pointKey] = largest.count ? Json(largest.point) : Json(nullptr);
}

Json DiffJson(const std::string &nameA, const std::string &nameB, const host::Object &a, const host::Object &b,
              double tolerance, const ObjectDiff &diff) {
    Json json;
    PutText(json, "a", nameA);
    PutText(json, "b", nameB);
    json["tolerance"] = tolerance;
    json["same"] = diff.same();
    json["layers"] = Json::array();
    // Layers are paired by position in the two objects, not by their number field.
    for (std::size_t l : diff.layers) {
        Json layer;
        layer["index"] = l;
        layer["a"] = LayerJson(a, l);
        layer["b"] = LayerJson(b, l);
        json["layers"].push_back(layer);
    }
    Json points;
    points["a"] = a.pointCount();
    points["b"] = b.pointCount();
    points["moved"] = diff.moved.count;
    PutLargest(points, "largestMove", "largestMovePoint", diff.moved);
    json["points"] = points;
    json["maps"] = Json::array();
    for (const MapDiff &m : diff.maps) {
        // One of the two pointers must be set. Maps are matched by type and name, so either side
        // serves for naming the entry.
        const host::VertexMap &map = m.a ? *m.a : *m.b;
        Json entry;
        // The type is four raw bytes, which need not be valid UTF-8, while JSON text has to be.
        entry["type"] = WithValidUtf8(host::FourCcText(map.type));
        PutText(entry, "name", map.name);
        entry["inA"] = m.a != nullptr;
        entry["inB"] = m.b != nullptr;
        entry["appeared"] = m.appeared;
        entry["vanished"] = m.vanished;
        entry["changed"] = m.changed.count;
        PutLargest(entry, "largestChange", "largestChangePoint", m.changed);
        json["maps"].push_back(entry);
    }
    return json;
}

// For the report only; loading still uses the path as given.
std::string DisplayName(const std::string &path) { return IsStandardInput(path) ? "<stdin>" : path; }

} // namespace

int ShowDiff(const DiffOptions &options) {
    // The negated test also catches NaN, for which every comparison is false; `tolerance < 0`
    // would let it through. Infinity passes the first test and needs its own.
    if (!(options.tolerance >= 0) || std::isinf(options.tolerance))
        throw UsageError("tolerance " + DoubleText(options.tolerance) + " is not a number at or above 0");
    // Standard input can be read only once, so a second load would find it already consumed.
    if (IsStandardInput(options.a) && IsStandardInput(options.b))
        throw UsageError("standard input is named as more than one object");
    // These handles stay in scope until the output is written, because the diff's map pointers
    // lead into their objects.
    ObjectHandle a = LoadObject(options.a), b = LoadObject(options.b);
    const ObjectDiff diff = Compare(ObjectOf(*a), ObjectOf(*b), options.tolerance);
    // JSON is written even when nothing differs; the text form then prints no line.
    if (options.json)
        std::fputs(ReportText(DiffJson(DisplayName(options.a), DisplayName(options.b), ObjectOf(*a), ObjectOf(*b),
                                       options.tolerance, diff))
                       .c_str(),
                   stdout);
    else
        for (const std::string &line : DiffLines(ObjectOf(*a), ObjectOf(*b), diff)) std::printf("%s\n", line.c_str());
    FinishStandardOutput();
    return diff.same() ? EXIT_CLEAN : EXIT_MESSAGE;
}

} // namespace morphhost
