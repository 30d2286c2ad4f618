// The comparison of two objects (compare.h) and its lines.
#include "tools/morphhost/compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/lwo2/lwo2.h"
#include "platform/map_types.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

void Largest::add(double d, std::size_t p) {
    if (std::isnan(d)) d = std::numeric_limits<double>::infinity();
    ++count;
    if (d > distance) {
        distance = d;
        point = p;
    }
}

namespace {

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

} // namespace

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

namespace {

std::string LayerText(const host::Object &object, std::size_t l) {
    if (l >= object.layers.size()) return "none";
    const host::Layer &layer = object.layers[l];
    return "number " + std::to_string(layer.number) + " " + QuotedName(layer.name) + ", " +
           std::to_string(layer.pointCount) + " points";
}

} // namespace

std::vector<std::string> DiffLines(const host::Object &a, const host::Object &b, const ObjectDiff &diff) {
    std::vector<std::string> lines;
    for (std::size_t l : diff.layers)
        lines.push_back("layer " + std::to_string(l + 1) + ": " + LayerText(a, l) + " in A, " + LayerText(b, l) +
                        " in B");
    if (diff.pointCountsDiffer)
        lines.push_back("points: " + std::to_string(a.pointCount()) + " in A, " + std::to_string(b.pointCount()) +
                        " in B");
    if (diff.moved.count)
        lines.push_back("points moved: " + std::to_string(diff.moved.count) + ", largest move " +
                        DistanceText(diff.moved.distance) + " (point " + std::to_string(diff.moved.point) + ")");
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
        lines.push_back(line);
    }
    return lines;
}

namespace {

bool IsMorph(const host::VertexMap &map) { return map.type == MAP_TYPE_MORF || map.type == MAP_TYPE_SPOT; }

} // namespace

std::string DiffSummary(const host::Object &a, const host::Object &b, const ObjectDiff &diff) {
    if (diff.same()) return "nothing differs";
    std::vector<std::string> parts;
    if (!diff.layers.empty())
        parts.push_back(diff.layers.size() == 1 ? "1 layer differs" : std::to_string(diff.layers.size()) + " layers differ");
    if (diff.pointCountsDiffer)
        parts.push_back("point counts differ (" + std::to_string(a.pointCount()) + " in A, " +
                        std::to_string(b.pointCount()) + " in B)");
    double largest = -1;
    if (diff.moved.count) {
        parts.push_back("base shape moved (" + std::to_string(diff.moved.count) +
                        (diff.moved.count == 1 ? " point" : " points") + ", largest move " +
                        DistanceText(diff.moved.distance) + ")");
        largest = diff.moved.distance;
    }
    // Morph maps first, then the other maps, each named as diff names them.
    for (int morphs = 1; morphs >= 0; --morphs) {
        std::string names;
        for (const MapDiff &m : diff.maps) {
            const host::VertexMap &map = m.a ? *m.a : *m.b;
            if (IsMorph(map) != bool(morphs)) continue;
            std::string what;
            if (!m.a) what = "only in B";
            else if (!m.b) what = "only in A";
            else {
                std::vector<std::string> counts;
                if (m.changed.count) counts.push_back(std::to_string(m.changed.count) + " changed");
                if (m.appeared) counts.push_back(std::to_string(m.appeared) + " appeared");
                if (m.vanished) counts.push_back(std::to_string(m.vanished) + " vanished");
                for (const std::string &count : counts) what += (what.empty() ? "" : ", ") + count;
            }
            if (m.changed.count) largest = std::max(largest, m.changed.distance);
            names += (names.empty() ? "" : ", ") + QuotedName(map.name) + " (" + what + ")";
        }
        if (!names.empty()) parts.push_back((morphs ? "morphs that differ: " : "other maps that differ: ") + names);
    }
    std::string line;
    for (const std::string &part : parts) line += (line.empty() ? "" : "; ") + part;
    if (largest >= 0) line += "; largest change " + DistanceText(largest);
    return line;
}

} // namespace morphhost
