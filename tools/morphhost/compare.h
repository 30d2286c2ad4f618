// What differs between two objects, point by point in object order: their
// layers, the points that moved, per vertex map the values that appeared,
// vanished or changed, and, between two LWO2 objects, their discontinuous
// (per polygon) maps entry by entry, and between two glTF objects their
// meshes' default weights, targets and other vertex attributes. One comparison for `morphhost diff` and
// the before/after page of `morphhost view`, so that both say the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/object.h"
#include "tools/morphhost/io/objects.h"
#include "tools/morphhost/io/report.h"

namespace morphhost {

// The largest of some distances, and its point; an infinite or NaN distance
// counts as infinite.
struct Largest {
    std::size_t count = 0;
    double distance = -1;
    std::size_t point = 0;
    void add(double d, std::size_t p);
};

struct MapDiff {
    const host::VertexMap *a = nullptr, *b = nullptr; // null: the map is not in that object
    std::size_t appeared = 0, vanished = 0;
    Largest changed;
    bool differs() const { return appeared || vanished || changed.count; }
};

// What differs between two keyed value sets (either may be missing: all its
// values appeared or vanished).
struct KeyedDiff {
    std::string what;        // "polygon map TXUV \"UVMap\""
    bool inA = true, inB = true;
    std::size_t appeared = 0, vanished = 0;
    Largest changed;         // its point is the key
    bool polygonKeys = false; // the key is a point and a polygon
    Json id;                 // the JSON members naming it
    bool differs() const { return !inA || !inB || appeared || vanished || changed.count; }
};

// What differs in one glTF mesh beyond its points and maps: its default
// weights, the order and names of its targets, and its primitives' other
// vertex attributes (of the base and of each target, matched by name).
struct AttributeDiff {
    std::size_t primitive = 0;
    std::string target;      // the target's name; empty for the primitive's own attribute
    std::string attribute;   // "NORMAL", "TEXCOORD_0", ...
    bool inA = true, inB = true;
    Largest changed;         // its point is the vertex of the primitive
};
// The weights a node using the mesh shows (its own, else the mesh's), where
// one side's node has weights of its own and they differ.
struct NodeWeightsDiff {
    int node = 0;
    std::vector<double> a, b;
};
struct MeshDiff {
    std::size_t index = 0;
    std::string name;
    std::vector<double> weightsA, weightsB; // both empty when the weights are the same
    std::vector<NodeWeightsDiff> nodeWeights;
    std::vector<std::string> targetsA, targetsB; // both empty when the targets are the same
    std::vector<AttributeDiff> attributes;
    bool differs() const { return !weightsA.empty() || !weightsB.empty() || !nodeWeights.empty() || !targetsA.empty() ||
                                  !targetsB.empty() || !attributes.empty(); }
};

struct ObjectDiff {
    std::vector<std::size_t> layers; // indices of layers that differ (either side)
    Largest moved;
    std::vector<MapDiff> maps;       // those that differ, and those in one object only
    std::vector<KeyedDiff> polygonMaps; // LWO2: the discontinuous maps that differ
    std::vector<MeshDiff> meshes;       // glTF: the meshes whose weights, targets or attributes differ
    bool pointCountsDiffer = false;
    bool same() const {
        return layers.empty() && !moved.count && maps.empty() && polygonMaps.empty() && meshes.empty() &&
               !pointCountsDiffer;
    }
};

// Compares two objects as described at the top. A move or change at or
// below `tolerance` counts as none (and, with a tolerance above 0, a
// relative morph's value within it of zero that appeared or vanished);
// points beyond the smaller object's count are not compared. Throws
// UsageError naming the object (`nameA`, `nameB`) whose discontinuous maps
// cannot be read.
ObjectDiff CompareObjects(const LoadedObject &a, const std::string &nameA, const LoadedObject &b,
                          const std::string &nameB, double tolerance);

// The lines `morphhost diff` prints, without their line breaks; none when
// nothing differs.
std::vector<std::string> DiffLines(const host::Object &a, const host::Object &b, const ObjectDiff &diff);

// One line on what differs, from the same comparison: "base shape moved (3
// points, largest move 0.5); morphs that differ: MORF "Smile" (12 changed),
// SPOT "Blink" (only in A); glTF meshes that differ: mesh 0 "Face" (default
// weights, NORMAL); largest change 0.5" (of the moves and morph values), or
// "nothing differs".
std::string DiffSummary(const host::Object &a, const host::Object &b, const ObjectDiff &diff);

// A distance as the lines write it ("inf" for an infinite one).
std::string DistanceText(double d);

} // namespace morphhost
