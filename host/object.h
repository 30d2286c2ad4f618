// The host's object model: layers, points, polygons as read, and vertex maps
// keyed by type and name over all the object's points.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Layer {
    int number = 0;           // layer number as the file gives it
    std::string name;
    float pivot[3] = {0, 0, 0};
    int parent = -1;          // parent layer number, -1 when none is given
    uint16_t flags = 0;
    uint32_t firstPoint = 0;  // the layer's points are positions[firstPoint .. firstPoint + pointCount)
    uint32_t pointCount = 0;
    uint32_t polygonCount = 0;
    bool pointsMoved = false; // set by a kept edit that moved one of the layer's points
};

// One vertex map over every point of the object (a map name spanning layers is one map).
//
// A map has two forms. The dense form is the host's working form, O(1) per
// point: `values` holds dimension floats and `present` a mark per object
// point. A map read from a file that holds values on few of the object's
// points comes in the compact form instead, whose memory follows the values it
// holds: `heldPoints` (increasing) and `heldValues` (dimension floats per held
// point), with `values` and `present` empty. Edits and views read a compact
// map through a table of its held points (indexHeld(), O(1) per point); an
// edit that writes a map gives it the dense form (expand()). The accessors
// below answer in either form.
struct VertexMap {
    uint32_t type = 0;
    std::string name;
    int dimension = 0;
    std::vector<float> values;    // dense: dimension floats per object point
    std::vector<uint8_t> present; // dense: 1 where the point holds a value
    std::vector<uint32_t> heldPoints; // compact: the points holding a value, increasing
    std::vector<float> heldValues;    // compact: dimension floats per held point
    std::vector<uint32_t> heldTable;  // compact: open table of held point positions + 1, 0 empty
    std::size_t heldTableFor = 0;     // the held points the table was made for (stale when they changed)
    bool compact = false;             // which form the map is in
    bool changed = false;         // set when a kept edit wrote values, or created the map
    // The name the map had in the file it was read from, kept through a
    // rename, so that a writer can tell a renamed map from a removed one and
    // a new one (a glTF target keeps its place); empty for a map made since.
    std::string readAs;
    // For a copy made since reading: the name in the file of the map it
    // copies (a copy's copy names the first), so that a glTF copy whose values
    // are still those of its source can carry the source target's normal and
    // tangent displacements; empty otherwise.
    std::string copiedFrom;
    // A default weight set for the map since reading (glTF: its targets'
    // entries in mesh.weights and in the weights of the nodes using the
    // mesh); none: as the file has them.
    std::optional<float> weight;

    // The point's values (dimension floats), or null where it holds none:
    // O(1) in the dense form and in the compact one once indexed, else a
    // binary search.
    const float *valueAt(std::size_t point) const;
    // Makes the compact form's table of held points (nothing when it is up to date).
    void indexHeld();
    // The points in [from, to) holding a value.
    std::size_t countValues(std::size_t from, std::size_t to) const;
    // fn(point, values) for each point in [from, to) holding a value, in point order.
    template <class Fn>
    void forEachValue(std::size_t from, std::size_t to, Fn fn) const;
    // Takes the dense form over `points` points (nothing when already dense).
    void expand(std::size_t points);
};

template <class Fn>
void VertexMap::forEachValue(std::size_t from, std::size_t to, Fn fn) const {
    const std::size_t dim = dimension > 0 ? std::size_t(dimension) : 0;
    if (compact) {
        std::size_t i = std::size_t(std::lower_bound(heldPoints.begin(), heldPoints.end(), from) - heldPoints.begin());
        for (; i < heldPoints.size() && heldPoints[i] < to; ++i) fn(std::size_t(heldPoints[i]), heldValues.data() + i * dim);
        return;
    }
    if (to > present.size()) to = present.size();
    for (std::size_t p = from; p < to; ++p)
        if (present[p]) fn(p, values.data() + p * dim);
}

struct Object {
    std::string fileName;      // empty when the object has none
    std::string referenceName; // empty when the object has none
    std::vector<Layer> layers; // in file order
    std::vector<float> positions;     // x, y, z per point, object order (layer after layer)
    std::vector<uint32_t> pointLayer; // index into layers, per point
    std::vector<VertexMap> maps;      // in the host's listing order

    std::size_t pointCount() const { return pointLayer.size(); }

    // The map of type and name, or null.
    VertexMap *findMap(uint32_t type, const std::string &name);
    const VertexMap *findMap(uint32_t type, const std::string &name) const;
    // Adds an empty map (no point holds a value) and returns it.
    VertexMap &addMap(uint32_t type, const std::string &name, int dimension);
};

} // namespace host
