// `morphhost diff A B`: what differs between two objects: their layers, the
// points that moved (how many, the largest move), and per vertex map the
// points whose value appeared, vanished or changed (with the largest
// change); exit status 0 when nothing differs, 1 when something does.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// The largest of some distances, and its point; an infinite or NaN distance
// counts as infinite.
struct Largest {
    std::size_t count = 0;
    double distance = -1;
    std::size_t point = 0;
    void add(double d, std::size_t p) {
        if (std::isnan(d)) d = std::numeric_limits<double>::infinity();
        ++count;
        if (d > distance) {
            distance = d;
            point = p;
        }
    }
};

// Whether two vectors differ by more than the tolerance, and by how far.
bool Differs(const float *a, const float *b, int dimension, double tolerance, double &distance) {
    if (std::memcmp(a, b, sizeof(float) * std::size_t(dimension)) == 0) return false;
    double sum = 0;
    for (int k = 0; k < dimension; ++k) {
        const double d = double(a[k]) - double(b[k]);
        sum += d * d;
    }
    distance = std::sqrt(sum);
    // A NaN distance (a NaN component, infinities of one sign) is no "at or below".
    return !(distance <= tolerance);
}

struct MapDiff {
    const host::VertexMap *a = nullptr, *b = nullptr;
    std::size_t appeared = 0, vanished = 0;
    Largest changed;
    bool differs() const { return appeared || vanished || changed.count; }
};

MapDiff CompareMaps(const host::VertexMap *a, const host::VertexMap *b, std::size_t points, double tolerance) {
    MapDiff diff;
    diff.a = a;
    diff.b = b;
    const int dimension = a && b && a->dimension == b->dimension ? a->dimension : 0;
    for (std::size_t p = 0; p < points; ++p) {
        const float *va = a ? a->valueAt(p) : nullptr, *vb = b ? b->valueAt(p) : nullptr;
        if (!va && vb) ++diff.appeared;
        else if (va && !vb) ++diff.vanished;
        else if (va && vb) {
            double distance = std::numeric_limits<double>::infinity(); // maps of two dimensions
            if (a->dimension != b->dimension || Differs(va, vb, dimension, tolerance, distance))
                diff.changed.add(distance, p);
        }
    }
    return diff;
}

struct ObjectDiff {
    std::vector<std::size_t> layers; // indices of layers that differ (either side)
    Largest moved;
    std::vector<MapDiff> maps;       // those that differ
    bool pointCountsDiffer = false;
    bool same() const { return layers.empty() && !moved.count && maps.empty() && !pointCountsDiffer; }
};

ObjectDiff Compare(const host::Object &a, const host::Object &b, double tolerance) {
    ObjectDiff diff;
    const std::size_t layerCount = std::max(a.layers.size(), b.layers.size());
    for (std::size_t l = 0; l < layerCount; ++l) {
        const bool both = l < a.layers.size() && l < b.layers.size();
        if (!both || a.layers[l].number != b.layers[l].number || a.layers[l].name != b.layers[l].name ||
            a.layers[l].pointCount != b.layers[l].pointCount)
            diff.layers.push_back(l);
    }
    diff.pointCountsDiffer = a.pointCount() != b.pointCount();
    const std::size_t points = std::min(a.pointCount(), b.pointCount());
    for (std::size_t p = 0; p < points; ++p) {
        double distance = 0;
        if (Differs(&a.positions[p * 3], &b.positions[p * 3], 3, tolerance, distance)) diff.moved.add(distance, p);
    }
    for (const host::VertexMap &map : a.maps) {
        MapDiff d = CompareMaps(&map, b.findMap(map.type, map.name), points, tolerance);
        if (d.differs() || !d.b) diff.maps.push_back(d);
    }
    for (const host::VertexMap &map : b.maps)
        if (!a.findMap(map.type, map.name)) diff.maps.push_back(CompareMaps(nullptr, &map, points, tolerance));
    return diff;
}

std::string DistanceText(double d) { return std::isinf(d) ? "inf" : DoubleText(d); }

std::string LayerText(const host::Object &object, std::size_t l) {
    if (l >= object.layers.size()) return "none";
    const host::Layer &layer = object.layers[l];
    return "number " + std::to_string(layer.number) + " " + QuotedName(layer.name) + ", " +
           std::to_string(layer.pointCount) + " points";
}

void PrintDiff(const host::Object &a, const host::Object &b, const ObjectDiff &diff) {
    for (std::size_t l : diff.layers)
        std::printf("layer %zu: %s in A, %s in B\n", l + 1, LayerText(a, l).c_str(), LayerText(b, l).c_str());
    if (diff.pointCountsDiffer) std::printf("points: %zu in A, %zu in B\n", a.pointCount(), b.pointCount());
    if (diff.moved.count)
        std::printf("points moved: %zu, largest move %s (point %zu)\n", diff.moved.count,
                    DistanceText(diff.moved.distance).c_str(), diff.moved.point);
    for (const MapDiff &m : diff.maps) {
        const host::VertexMap &map = m.a ? *m.a : *m.b;
        std::string line = "map " + EscapedLine(host::FourCcText(map.type)) + " " + QuotedName(map.name) + ": ";
        if (!m.a) line += "only in B, ";
        if (!m.b) line += "only in A, ";
        line += std::to_string(m.appeared) + " appeared, " + std::to_string(m.vanished) + " vanished, " +
                std::to_string(m.changed.count) + " changed";
        if (m.changed.count)
            line += ", largest change " + DistanceText(m.changed.distance) + " (point " +
                    std::to_string(m.changed.point) + ")";
        std::printf("%s\n", line.c_str());
    }
}

Json LayerJson(const host::Object &object, std::size_t l) {
    if (l >= object.layers.size()) return nullptr;
    Json json;
    json["number"] = object.layers[l].number;
    PutText(json, "name", object.layers[l].name);
    json["points"] = object.layers[l].pointCount;
    return json;
}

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
        const host::VertexMap &map = m.a ? *m.a : *m.b;
        Json entry;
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

std::string DisplayName(const std::string &path) { return IsStandardInput(path) ? "<stdin>" : path; }

} // namespace

int ShowDiff(const DiffOptions &options) {
    if (!(options.tolerance >= 0) || std::isinf(options.tolerance))
        throw UsageError("tolerance " + DoubleText(options.tolerance) + " is not a number at or above 0");
    if (IsStandardInput(options.a) && IsStandardInput(options.b))
        throw UsageError("standard input is named as more than one object");
    ObjectHandle a = LoadObject(options.a), b = LoadObject(options.b);
    const ObjectDiff diff = Compare(ObjectOf(*a), ObjectOf(*b), options.tolerance);
    if (options.json)
        std::fputs(ReportText(DiffJson(DisplayName(options.a), DisplayName(options.b), ObjectOf(*a), ObjectOf(*b),
                                       options.tolerance, diff))
                       .c_str(),
                   stdout);
    else
        PrintDiff(ObjectOf(*a), ObjectOf(*b), diff);
    FinishStandardOutput();
    return diff.same() ? EXIT_CLEAN : EXIT_MESSAGE;
}

} // namespace morphhost
