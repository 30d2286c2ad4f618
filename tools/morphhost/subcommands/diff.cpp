// `morphhost diff A B`: what differs between two objects: their layers, the
// points that moved (how many, the largest move), and per vertex map the
// points whose value appeared, vanished or changed (with the largest
// change); exit status 0 when nothing differs, 1 when something does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/compare.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// Compares two objects and reports the result as one JSON document or as lines of text. ShowDiff
// checks its options, loads both objects and hands them to CompareObjects, whose ObjectDiff then
// feeds both the output and the exit status, so the two agree. DiffJson turns that ObjectDiff into
// JSON and goes back to the objects only for their layers and point counts. Its helpers write null
// where there is nothing to tell, such as a layer one object lacks or a largest change when
// nothing changed.
Json LayerJson(const host::Object &object, std::size_t l) {
    // An index from the object with more layers can be past the end of the other: with 2 layers in
    // A and 3 in B, index 2 gives null for A and the layer for B.
    if (l >= object.layers.size()) return nullptr;
    Json json;
    json["number"] = object.layers[l].number;
    PutText(json, "name", object.layers[l].name);
    json["points"] = object.layers[l].pointCount;
    return json;
}

// A null distance has two causes, told apart by the point: with no difference counted both are
// null, while an infinite distance, which JSON has no number for, still names its point.
void PutLargest(Json &json, const char *key, const char *pointKey, const Largest &largest) {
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
        // At least one of m.a and m.b must be set, since m.b is dereferenced whenever m.a is null.
        // Type and name come from A's map when both exist.
        const host::VertexMap &map = m.a ? *m.a : *m.b;
        Json entry;
        // JSON strings must be UTF-8, and the four bytes of a type can be anything.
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
    json["meshes"] = Json::array();
    for (const MeshDiff &m : diff.meshes) {
        Json entry;
        entry["index"] = m.index;
        PutText(entry, "name", m.name);
        // Weights on either side bring in both arrays, so a side without any shows as an empty
        // one: 0 and 1 in A against none in B gives "a": [0, 1] and "b": []. With none on both
        // sides the key is left out.
        if (!m.weightsA.empty() || !m.weightsB.empty()) {
            // Within this block a and b are JSON arrays and hide the objects of the same names.
            Json a = Json::array(), b = Json::array();
            for (double v : m.weightsA) a.push_back(JsonDouble(v));
            for (double v : m.weightsB) b.push_back(JsonDouble(v));
            entry["weights"] = {{"a", a}, {"b", b}};
        }
        if (!m.nodeWeights.empty()) {
            entry["nodeWeights"] = Json::array();
            for (const NodeWeightsDiff &n : m.nodeWeights) {
                Json a = Json::array(), b = Json::array();
                for (double v : n.a) a.push_back(JsonDouble(v));
                for (double v : n.b) b.push_back(JsonDouble(v));
                entry["nodeWeights"].push_back({{"node", n.node}, {"a", a}, {"b", b}});
            }
        }
        if (!m.targetsA.empty() || !m.targetsB.empty()) {
            Json a = Json::array(), b = Json::array();
            for (const std::string &v : m.targetsA) a.push_back(WithValidUtf8(v));
            for (const std::string &v : m.targetsB) b.push_back(WithValidUtf8(v));
            entry["targets"] = {{"a", a}, {"b", b}};
        }
        // Unlike the optional keys above, this array is written even when it stays empty.
        entry["attributes"] = Json::array();
        for (const AttributeDiff &a : m.attributes) {
            Json attribute;
            attribute["primitive"] = a.primitive;
            attribute["target"] = a.target.empty() ? Json(nullptr) : Json(WithValidUtf8(a.target));
            PutText(attribute, "attribute", a.attribute);
            attribute["inA"] = a.inA;
            attribute["inB"] = a.inB;
            attribute["changed"] = a.changed.count;
            PutLargest(attribute, "largestChange", "largestChangeVertex", a.changed);
            entry["attributes"].push_back(attribute);
        }
        json["meshes"].push_back(entry);
    }
    json["polygonMaps"] = Json::array();
    for (const KeyedDiff &d : diff.polygonMaps) {
        // The entry starts as a copy of the keys that identify the map, and the findings are added
        // beside them, so d.id has to be a JSON object.
        Json entry = d.id;
        entry["inA"] = d.inA;
        entry["inB"] = d.inB;
        entry["appeared"] = d.appeared;
        entry["vanished"] = d.vanished;
        entry["changed"] = d.changed.count;
        // For polygon maps the point field packs two numbers, the point in the upper 32 bits and
        // the polygon in the lower 32: 21474836482 is 5 * 2^32 + 2, point 5 in polygon 2.
        // PutLargest gets a copy holding the upper half only.
        Largest point = d.changed;
        point.point = std::size_t(uint64_t(d.changed.point) >> 32);
        PutLargest(entry, "largestChange", "largestChangePoint", point);
        // The count is tested first because a polygon number of 0 is a valid answer and must not
        // stand for "nothing changed".
        entry["largestChangePolygon"] =
            d.changed.count ? Json(uint64_t(d.changed.point) & 0xFFFFFFFFu) : Json(nullptr);
        json["polygonMaps"].push_back(entry);
    }
    return json;
}

std::string DisplayName(const std::string &path) { return IsStandardInput(path) ? "<stdin>" : path; }

} // namespace

int ShowDiff(const DiffOptions &options) {
    // Written as !(x >= 0) so that NaN, for which every comparison is false, is refused along with
    // negative numbers. Infinity passes that test and needs its own.
    if (!(options.tolerance >= 0) || std::isinf(options.tolerance))
        throw UsageError("tolerance " + DoubleText(options.tolerance) + " is not a number at or above 0");
    // Standard input can be read through only once, so a second load would find nothing left.
    if (IsStandardInput(options.a) && IsStandardInput(options.b))
        throw UsageError("standard input is named as more than one object");
    // Both handles stay in scope until the output is written, because the JSON and the text read
    // the objects as well as diff.
    ObjectHandle a = LoadObject(options.a), b = LoadObject(options.b);
    const ObjectDiff diff = CompareObjects(*a, options.a, *b, options.b, options.tolerance);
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
