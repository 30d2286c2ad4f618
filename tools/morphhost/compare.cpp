// The comparison of two objects (compare.h) and its lines.
#include "tools/morphhost/compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_vmad.h"
#include "host/object_file.h"
#include "platform/map_types.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

// Records one difference. A NaN distance is stored as infinity, because NaN compares false with
// everything and would otherwise never become the largest. The strict comparison keeps the first
// of several equal distances, so the point reported is the earliest one with the largest change.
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
    // Bitwise equal vectors are equal at once, even where they hold NaN, and `distance` is then
    // left as the caller set it. Without this step two identical NaN values would be reported as
    // changed. Values such as 0 and -0 fail this test, but come out at distance 0 below.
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

// Whether every component of a value is within the tolerance of zero.
bool NearZero(const float *value, int dimension, double tolerance) {
    // Tests each component on its own, not the length of the vector: with a tolerance of 0.01,
    // (0.009, 0.009, 0.009) is near zero although its length is about 0.0156. The negated
    // comparison makes a NaN component fail.
    for (int k = 0; k < dimension; ++k)
        if (!(std::fabs(double(value[k])) <= tolerance)) return false;
    return true;
}

// Whether a value that appeared or vanished counts as none: with a tolerance
// above 0, in a relative morph map (where no value is a zero displacement),
// one whose every component is within the tolerance of zero. An absolute
// morph, a UV or a weight that appeared is a difference whatever its value.
bool CountsAsNone(const host::VertexMap &map, const float *value, double tolerance) {
    // With a tolerance of 0 even an exact zero displacement that appeared or vanished is counted,
    // so an exact comparison still sees which points a map lists.
    return tolerance > 0 && map.type == MAP_TYPE_MORF && NearZero(value, map.dimension, tolerance);
}

// Compares one map over the points numbered below `points`. Either pointer may be null for a map
// that one object lacks: every value of the other side then counts as appeared or vanished, unless
// CountsAsNone drops it.
MapDiff CompareMaps(const host::VertexMap *a, const host::VertexMap *b, std::size_t points, double tolerance) {
    MapDiff diff;
    // The diff keeps pointers to the maps, not copies. DiffLines and DiffSummary read type and
    // name through them, so the objects that own the maps must outlive the diff.
    diff.a = a;
    diff.b = b;
    // Stays 0 when the dimensions differ, but is never used then: the dimension test in the loop
    // comes before the call of Differs and cuts it off.
    const int dimension = a && b && a->dimension == b->dimension ? a->dimension : 0;
    for (std::size_t p = 0; p < points; ++p) {
        const float *va = a ? a->valueAt(p) : nullptr, *vb = b ? b->valueAt(p) : nullptr;
        // A point without a value in the map is distinct from a point whose value is zero, so the
        // null pointers are sorted out before any floats are compared. The negated bool adds 1 for
        // a real difference and 0 for one that counts as none.
        if (!va && vb) diff.appeared += !CountsAsNone(*b, vb, tolerance);
        else if (va && !vb) diff.vanished += !CountsAsNone(*a, va, tolerance);
        else if (va && vb) {
            // Starts at infinity because maps of unequal dimension have no meaningful distance:
            // Differs is skipped for them and this value is what gets recorded. For equal
            // dimensions Differs overwrites it before returning true.
            double distance = std::numeric_limits<double>::infinity(); // maps of two dimensions
            if (a->dimension != b->dimension || Differs(va, vb, dimension, tolerance, distance))
                diff.changed.add(distance, p);
        }
    }
    return diff;
}

// Values keyed by an integer, in increasing key order, for what is compared
// beyond the object's own maps: a discontinuous map's values keyed by point
// and polygon.
struct KeyedValues {
    int dimension = 0;
    uint32_t type = 0;          // a map type: MORF values near zero may count as none
    std::vector<uint64_t> keys; // increasing, each once
    std::vector<float> values;  // dimension floats per key
};

bool CountsAsNone(const KeyedValues &set, std::size_t i, double tolerance) {
    return tolerance > 0 && set.type == MAP_TYPE_MORF &&
           NearZero(&set.values[i * std::size_t(set.dimension)], set.dimension, tolerance);
}

// Walks both key lists once.
void CompareKeyed(const KeyedValues *a, const KeyedValues *b, double tolerance, KeyedDiff &diff) {
    // An empty set stands in for a missing side, so the walk below needs no null checks. inA and
    // inB are taken from the pointers instead, which keeps a map that exists but has no values
    // apart from one that is absent.
    static const KeyedValues kNone;
    const KeyedValues &x = a ? *a : kNone, &y = b ? *b : kNone;
    diff.inA = a != nullptr;
    diff.inB = b != nullptr;
    std::size_t i = 0, j = 0;
    while (i < x.keys.size() || j < y.keys.size()) {
        // A merge of two sorted lists: the smaller key exists on one side only, and an exhausted
        // list is tested before its next key is read. With keys 1, 3 in A and 3, 4 in B, 1 has
        // vanished, 3 is compared and 4 has appeared. Both lists must be increasing without
        // repeats, or matching keys would be missed.
        if (j == y.keys.size() || (i < x.keys.size() && x.keys[i] < y.keys[j])) {
            diff.vanished += !CountsAsNone(x, i++, tolerance);
        } else if (i == x.keys.size() || y.keys[j] < x.keys[i]) {
            diff.appeared += !CountsAsNone(y, j++, tolerance);
        } else {
            // As in CompareMaps, infinity is what a mismatch of dimensions records. The whole key
            // is passed to Largest as its point; KeyedLine takes it apart again when it prints.
            double distance = std::numeric_limits<double>::infinity(); // sets of two dimensions
            if (x.dimension != y.dimension ||
                Differs(&x.values[i * std::size_t(x.dimension)], &y.values[j * std::size_t(y.dimension)], x.dimension,
                        tolerance, distance))
                diff.changed.add(distance, std::size_t(x.keys[i]));
            ++i, ++j;
        }
    }
}

// A discontinuous map's values keyed by point and polygon; of an entry given
// twice, the last counts (as a reader that applies entries in order has it).
KeyedValues PolygonMapValues(const host::Lwo2PolygonMap &map) {
    // Sorts indices rather than the entries themselves, because the floats lie in a parallel
    // array, `dimension` of them per entry, and are found by the entry's original place.
    std::vector<std::size_t> order(map.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The point fills the upper 32 bits and the polygon the lower 32, so keys sort by point and
    // then by polygon. Point 4 with polygon 2 gives 4 * 4294967296 + 2 = 17179869186.
    auto key = [&](std::size_t i) { return (uint64_t(map.entries[i].point) << 32) | map.entries[i].polygon; };
    // The sort must be stable: entries with the same key stay in file order, which is what makes
    // the last of a run the last one given.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
    KeyedValues set;
    set.dimension = map.dimension;
    set.type = map.type;
    const std::size_t dim = std::size_t(map.dimension);
    for (std::size_t n = 0; n < order.size(); ++n) {
        // Skips an entry while the next one has the same key, so only the last of each run is
        // kept. This also gives CompareKeyed the strictly increasing keys it relies on.
        if (n + 1 < order.size() && key(order[n + 1]) == key(order[n])) continue;
        set.keys.push_back(key(order[n]));
        set.values.insert(set.values.end(), map.values.begin() + std::ptrdiff_t(order[n] * dim),
                          map.values.begin() + std::ptrdiff_t((order[n] + 1) * dim));
    }
    return set;
}

// The discontinuous maps of two LWO2 files that differ, matched by type and name.
std::vector<KeyedDiff> ComparePolygonMaps(const std::vector<host::Lwo2PolygonMap> &a,
                                          const std::vector<host::Lwo2PolygonMap> &b, double tolerance) {
    std::vector<KeyedDiff> diffs;
    // Returns the first map of the same type and name, or null. The pointer leads into the
    // caller's vector and is used only during this comparison.
    auto find = [](const std::vector<host::Lwo2PolygonMap> &maps, const host::Lwo2PolygonMap &map) {
        for (const host::Lwo2PolygonMap &m : maps)
            if (m.type == map.type && m.name == map.name) return &m;
        return static_cast<const host::Lwo2PolygonMap *>(nullptr);
    };
    // At most one of the two pointers may be null, since type and name are taken from whichever
    // map exists.
    auto compare = [&](const host::Lwo2PolygonMap *x, const host::Lwo2PolygonMap *y) {
        const host::Lwo2PolygonMap &map = x ? *x : *y;
        KeyedDiff d;
        d.what = "polygon map " + EscapedLine(host::FourCcText(map.type)) + " " + QuotedName(map.name);
        d.polygonKeys = true;
        d.id["type"] = WithValidUtf8(host::FourCcText(map.type));
        PutText(d.id, "name", map.name);
        // A missing map gets an empty set here, but CompareKeyed is handed null for it and not the
        // empty set, so that the result is marked as being in one file only.
        const KeyedValues vx = x ? PolygonMapValues(*x) : KeyedValues(), vy = y ? PolygonMapValues(*y) : KeyedValues();
        CompareKeyed(x ? &vx : nullptr, y ? &vy : nullptr, tolerance, d);
        if (d.differs()) diffs.push_back(d);
    };
    // Maps of A come first, in A's order, matched or not; the second loop adds only those of B
    // that have no counterpart, so a matched pair is not compared twice.
    for (const host::Lwo2PolygonMap &map : a) compare(&map, find(b, map));
    for (const host::Lwo2PolygonMap &map : b)
        if (!find(a, map)) compare(nullptr, &map);
    return diffs;
}

// The elements of two attributes that differ by more than the tolerance; a
// side that has none compares as zeros when `zeros` (a target's missing
// displacement is none), else every element of the other side differs.
void CompareValues(const std::vector<float> *a, const std::vector<float> *b, int width, bool zeros, double tolerance,
                   Largest &changed) {
    // Counts elements of the longer side; `width` must be at least 1. With width 3, 9 floats
    // against 6 give n = 3, and the third element exists on one side only: it is an infinite
    // change for a base attribute, but is compared with zeros for a target.
    const std::size_t n = std::max(a ? a->size() : 0, b ? b->size() : 0) / std::size_t(width);
    const std::vector<float> none(std::size_t(width), 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const bool hasA = a && (i + 1) * std::size_t(width) <= a->size(), hasB = b && (i + 1) * std::size_t(width) <= b->size();
        if ((!hasA || !hasB) && !zeros) {
            changed.add(std::numeric_limits<double>::infinity(), i);
            continue;
        }
        const float *x = hasA ? &(*a)[i * std::size_t(width)] : none.data();
        const float *y = hasB ? &(*b)[i * std::size_t(width)] : none.data();
        double distance = 0;
        if (Differs(x, y, width, tolerance, distance)) changed.add(distance, i);
    }
}

// Keeps the file's order. CompareMeshes compares these lists as they are, so the same targets in
// another order are reported as differing, even though their values are still matched by name.
std::vector<std::string> TargetNames(const host::MeshDescription &mesh) {
    std::vector<std::string> names;
    for (const host::TargetDescription &t : mesh.targets) names.push_back(t.name);
    return names;
}

// Gives the first target of that name, or -1 when the mesh has none; with duplicate names the
// later ones are never matched.
int TargetIndex(const host::MeshDescription &mesh, const std::string &name) {
    for (std::size_t t = 0; t < mesh.targets.size(); ++t)
        if (mesh.targets[t].name == name) return int(t);
    return -1;
}

const host::AttributeDescription *FindAttribute(const std::vector<host::AttributeDescription> &set, const std::string &name) {
    for (const host::AttributeDescription &a : set)
        if (a.name == name) return &a;
    return nullptr;
}

// Every mesh both files have (by index) that differs beyond points and maps.
std::vector<MeshDiff> CompareMeshes(const host::ObjectFile &fa, const host::ObjectFile &fb, double tolerance) {
    // Both descriptions must live to the end of the function: the attribute sets compared below
    // are pointers into them.
    const host::FileDescription da = host::DescribeObjectFile(fa), db = host::DescribeObjectFile(fb);
    std::vector<MeshDiff> diffs;
    for (std::size_t m = 0; m < da.meshes.size() && m < db.meshes.size(); ++m) {
        const host::MeshDescription &ma = da.meshes[m], &mb = db.meshes[m];
        MeshDiff d;
        d.index = m;
        d.name = ma.name;
        std::vector<double> wa, wb;
        for (const host::TargetDescription &t : ma.targets) wa.push_back(t.weight);
        for (const host::TargetDescription &t : mb.targets) wb.push_back(t.weight);
        // Lists of different length always differ; otherwise one weight beyond the tolerance is
        // enough. A NaN weight differs from everything, itself included, because the negated
        // comparison is then true.
        auto differ = [tolerance](const std::vector<double> &x, const std::vector<double> &y) {
            bool differs = x.size() != y.size();
            for (std::size_t t = 0; !differs && t < x.size(); ++t) differs = !(std::fabs(x[t] - y[t]) <= tolerance);
            return differs;
        };
        // Both lists are filled together and only when they differ. Two empty lists therefore mean
        // equal weights, which is how DiffLines and DiffSummary decide whether to mention them.
        if (differ(wa, wb)) d.weightsA = wa, d.weightsB = wb;
        // The nodes using the mesh in both, with weights of their own in either.
        for (std::size_t i = 0; i < ma.nodes.size(); ++i) {
            // Nodes are matched by their number, not by their place in the list. The place found
            // in B then selects the weights, as nodeWeights runs parallel to nodes.
            const auto at = std::find(mb.nodes.begin(), mb.nodes.end(), ma.nodes[i]);
            if (at == mb.nodes.end()) continue;
            const std::vector<double> &ownA = ma.nodeWeights[i], &ownB = mb.nodeWeights[std::size_t(at - mb.nodes.begin())];
            // Where neither node has weights of its own, both use the mesh's defaults, and a
            // difference there has been recorded above already.
            if (ownA.empty() && ownB.empty()) continue;
            // A node without its own weights takes part with the mesh's defaults. If the node has
            // weight 1 in A and none of its own in B, where the default is 0, the comparison is 1
            // against 0.
            const std::vector<double> &shownA = ownA.empty() ? wa : ownA, &shownB = ownB.empty() ? wb : ownB;
            if (differ(shownA, shownB)) d.nodeWeights.push_back({ma.nodes[i], shownA, shownB});
        }
        if (TargetNames(ma) != TargetNames(mb)) d.targetsA = TargetNames(ma), d.targetsB = TargetNames(mb);
        for (std::size_t p = 0; p < ma.primitives.size() && p < mb.primitives.size(); ++p) {
            const host::PrimitiveDescription &pa = ma.primitives[p], &pb = mb.primitives[p];
            // The sets to compare: the base's own, then each target's, by name.
            struct Pair {
                // Empty for the base's own attributes. Later steps use that to choose between base
                // and target rules; the indices `ta` and `tb` are -1 in the same case.
                std::string target;
                int ta, tb;
                const std::vector<host::AttributeDescription> *a, *b;
            };
            std::vector<Pair> pairs = {{"", -1, -1, &pa.attributes, &pb.attributes}};
            for (std::size_t t = 0; t < ma.targets.size(); ++t) {
                // Targets are paired by name, so one that moved from place 0 to place 2 is still
                // compared with itself. A target that B lacks is passed over here; the differing
                // name lists already show it.
                const int other = TargetIndex(mb, ma.targets[t].name);
                if (other < 0 || t >= pa.targets.size() || std::size_t(other) >= pb.targets.size()) continue;
                pairs.push_back({ma.targets[t].name, int(t), other, &pa.targets[t], &pb.targets[std::size_t(other)]});
            }
            for (const Pair &pair : pairs) {
                // Collects the names of both sides, each once and A's first, so an attribute found
                // only in B is looked at too. POSITION is left out because points and morph maps
                // are compared in CompareVertexMaps.
                std::vector<std::string> names;
                for (const auto *set : {pair.a, pair.b})
                    for (const host::AttributeDescription &a : *set)
                        if (a.name != "POSITION" && std::find(names.begin(), names.end(), a.name) == names.end())
                            names.push_back(a.name);
                for (const std::string &name : names) {
                    AttributeDiff ad;
                    ad.primitive = p;
                    ad.target = pair.target;
                    ad.attribute = name;
                    ad.inA = FindAttribute(*pair.a, name) != nullptr;
                    ad.inB = FindAttribute(*pair.b, name) != nullptr;
                    std::vector<float> va, vb;
                    int widthA = 0, widthB = 0;
                    std::string error;
                    // Values are read only from a side that has the attribute; the other keeps
                    // width 0 and an empty vector. That is why the larger of the two widths is the
                    // one to use below.
                    const bool readA = ad.inA && host::AttributeValues(fa, m, p, pair.ta, name, va, widthA, error);
                    const bool readB = ad.inB && host::AttributeValues(fb, m, p, pair.tb, name, vb, widthB, error);
                    // A failed read ends the whole comparison. Going on would treat the unread
                    // values as missing and report differences that may not exist.
                    if ((ad.inA && !readA) || (ad.inB && !readB)) throw UsageError(error);
                    const int width = std::max(widthA, widthB);
                    // Elements of different widths cannot be paired, so a single infinite change
                    // at vertex 0 stands for the whole attribute; the count of 1 is not a number
                    // of vertices.
                    if (ad.inA && ad.inB && widthA != widthB) ad.changed.add(std::numeric_limits<double>::infinity(), 0);
                    else CompareValues(ad.inA ? &va : nullptr, ad.inB ? &vb : nullptr, width, !pair.target.empty(),
                                       tolerance, ad.changed);
                    // A base attribute found on one side only is reported even when it has no
                    // elements. For a target, absence means zero displacement, so it is reported
                    // only if some value is further from zero than the tolerance.
                    if (ad.changed.count || (!pair.target.empty() ? false : ad.inA != ad.inB))
                        d.attributes.push_back(ad);
                }
            }
        }
        if (d.differs()) diffs.push_back(d);
    }
    return diffs;
}

ObjectDiff CompareVertexMaps(const host::Object &a, const host::Object &b, double tolerance) {
    ObjectDiff diff;
    // Runs to the longer layer list, so a layer that only one object has is recorded as well. The
    // indices stored are 0-based, and may lie past the end of one object's list.
    const std::size_t layerCount = std::max(a.layers.size(), b.layers.size());
    for (std::size_t l = 0; l < layerCount; ++l) {
        const bool both = l < a.layers.size() && l < b.layers.size();
        if (!both || a.layers[l].number != b.layers[l].number || a.layers[l].name != b.layers[l].name ||
            a.layers[l].pointCount != b.layers[l].pointCount)
            diff.layers.push_back(l);
    }
    diff.pointCountsDiffer = a.pointCount() != b.pointCount();
    // Only points that both objects have are compared: with 8 points in A and 10 in B, points 0 to
    // 7. The same limit applies to the maps below, and pointCountsDiffer tells of the rest.
    const std::size_t points = std::min(a.pointCount(), b.pointCount());
    for (std::size_t p = 0; p < points; ++p) {
        double distance = 0;
        if (Differs(&a.positions[p * 3], &b.positions[p * 3], 3, tolerance, distance)) diff.moved.add(distance, p);
    }
    // A map that B lacks is kept even if none of its values counted as vanished, since its absence
    // is itself a difference. The second loop does the same for maps that only B has.
    for (const host::VertexMap &map : a.maps) {
        MapDiff d = CompareMaps(&map, b.findMap(map.type, map.name), points, tolerance);
        if (d.differs() || !d.b) diff.maps.push_back(d);
    }
    for (const host::VertexMap &map : b.maps)
        if (!a.findMap(map.type, map.name)) diff.maps.push_back(CompareMaps(nullptr, &map, points, tolerance));
    return diff;
}

} // namespace

// Points and vertex maps are compared for every pair of objects, the format-specific parts only
// when both sides have that format. The names serve the error messages alone. Throws UsageError
// when polygon maps or attribute values cannot be read.
ObjectDiff CompareObjects(const LoadedObject &a, const std::string &nameA, const LoadedObject &b,
                          const std::string &nameB, double tolerance) {
    ObjectDiff diff = CompareVertexMaps(ObjectOf(a), ObjectOf(b), tolerance);
    // Discontinuous maps, where both are LWO2 objects.
    if (Lwo2Of(a) && Lwo2Of(b)) {
        std::vector<host::Lwo2PolygonMap> mapsA, mapsB;
        std::string error;
        if (!host::ReadLwo2PolygonMaps(*Lwo2Of(a), mapsA, error))
            throw UsageError("cannot read " + Quoted(nameA) + ": " + error);
        if (!host::ReadLwo2PolygonMaps(*Lwo2Of(b), mapsB, error))
            throw UsageError("cannot read " + Quoted(nameB) + ": " + error);
        diff.polygonMaps = ComparePolygonMaps(mapsA, mapsB, tolerance);
    }
    // Weights, targets and the other vertex attributes, where both are glTF objects.
    if (GltfOf(a) && GltfOf(b)) diff.meshes = CompareMeshes(FileOf(a), FileOf(b), tolerance);
    return diff;
}

std::string DistanceText(double d) { return std::isinf(d) ? "inf" : DoubleText(d); }

namespace {

std::string LayerText(const host::Object &object, std::size_t l) {
    // CompareVertexMaps records layers that only one object has, so an index past the end is
    // expected here and means that this object has no such layer.
    if (l >= object.layers.size()) return "none";
    const host::Layer &layer = object.layers[l];
    return "number " + std::to_string(layer.number) + " " + QuotedName(layer.name) + ", " +
           std::to_string(layer.pointCount) + " points";
}

// "polygon map TXUV "UVMap": 0 appeared, 1 vanished, 2 changed, largest change 0.5 (point 4, polygon 2)".
std::string KeyedLine(const KeyedDiff &d) {
    std::string line = d.what + ": ";
    if (!d.inA) line += "only in B, ";
    if (!d.inB) line += "only in A, ";
    line += std::to_string(d.appeared) + " appeared, " + std::to_string(d.vanished) + " vanished, " +
            std::to_string(d.changed.count) + " changed";
    if (d.changed.count) {
        // Here the point is the packed key from PolygonMapValues. 17179869186 shifted down by 32
        // bits gives point 4, and its lower 32 bits give polygon 2.
        const uint64_t key = d.changed.point;
        line += ", largest change " + DistanceText(d.changed.distance) + " (point " + std::to_string(key >> 32 & 0xFFFFFFFFu);
        line = d.polygonKeys ? line + ", polygon " + std::to_string(key & 0xFFFFFFFFu) + ")" : line + ")";
    }
    return line;
}

} // namespace

// Must get the same two objects, in the same order, that the diff was made from: the diff holds
// only indices for layers, while their names and counts are read from `a` and `b`.
std::vector<std::string> DiffLines(const host::Object &a, const host::Object &b, const ObjectDiff &diff) {
    std::vector<std::string> lines;
    // Layers are shown counting from 1, so index 0 prints as "layer 1"; points, meshes, primitives
    // and vertices are printed with their 0-based indices.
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
        // At least one side is set in every MapDiff, and where both are, they agree in type and
        // name, so either can supply the heading.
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
    for (const KeyedDiff &d : diff.polygonMaps) lines.push_back(KeyedLine(d));
    for (const MeshDiff &m : diff.meshes) {
        const std::string mesh = "mesh " + std::to_string(m.index) + " " + QuotedName(m.name);
        // An empty list prints as "none", which happens when one file's mesh has no targets and
        // the other's has some.
        auto weights = [](const std::vector<double> &w) {
            std::string text;
            for (double v : w) text += (text.empty() ? "" : ", ") + DoubleText(v);
            return text.empty() ? std::string("none") : text;
        };
        auto names = [](const std::vector<std::string> &n) {
            std::string text;
            for (const std::string &v : n) text += (text.empty() ? "" : ", ") + QuotedName(v);
            return text.empty() ? std::string("none") : text;
        };
        if (!m.weightsA.empty() || !m.weightsB.empty())
            lines.push_back(mesh + ": default weights " + weights(m.weightsA) + " in A, " + weights(m.weightsB) + " in B");
        for (const NodeWeightsDiff &n : m.nodeWeights)
            lines.push_back(mesh + ": node " + std::to_string(n.node) + " weights " + weights(n.a) + " in A, " +
                            weights(n.b) + " in B");
        if (!m.targetsA.empty() || !m.targetsB.empty())
            lines.push_back(mesh + ": targets " + names(m.targetsA) + " in A, " + names(m.targetsB) + " in B");
        for (const AttributeDiff &a : m.attributes) {
            std::string line = mesh + " primitive " + std::to_string(a.primitive) +
                               (a.target.empty() ? "" : " target " + QuotedName(a.target)) + " " +
                               EscapedLine(a.attribute) + ": ";
            if (!a.inA) line += "only in B, ";
            if (!a.inB) line += "only in A, ";
            line += std::to_string(a.changed.count) + " changed";
            if (a.changed.count)
                line += ", largest change " + DistanceText(a.changed.distance) + " (vertex " +
                        std::to_string(a.changed.point) + ")";
            lines.push_back(line);
        }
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
    // No distance is negative, so -1 means that none has been recorded yet, and the closing
    // "largest change" is then left out. A largest change of 0 would still be shown.
    double largest = -1;
    if (diff.moved.count) {
        parts.push_back("base shape moved (" + std::to_string(diff.moved.count) +
                        (diff.moved.count == 1 ? " point" : " points") + ", largest move " +
                        DistanceText(diff.moved.distance) + ")");
        largest = diff.moved.distance;
    }
    // Morph maps first, then the other maps, each named as diff names them.
    for (int morphs = 1; morphs >= 0; --morphs) {
        // Each pass collects one group and skips maps of the other; a group without entries adds
        // no part to the summary.
        std::string names;
        for (const MapDiff &m : diff.maps) {
            const host::VertexMap &map = m.a ? *m.a : *m.b;
            if (IsMorph(map) != bool(morphs)) continue;
            std::string what;
            if (!m.a) what = "only in B";
            else if (!m.b) what = "only in A";
            else {
                // Unlike the lines of DiffLines, the summary leaves out counts of zero: 3 changed
                // and 1 vanished reads "3 changed, 1 vanished". A map found on one side only gets
                // no counts at all.
                std::vector<std::string> counts;
                if (m.changed.count) counts.push_back(std::to_string(m.changed.count) + " changed");
                if (m.appeared) counts.push_back(std::to_string(m.appeared) + " appeared");
                if (m.vanished) counts.push_back(std::to_string(m.vanished) + " vanished");
                for (const std::string &count : counts) what += (what.empty() ? "" : ", ") + count;
            }
            if (m.changed.count) largest = std::max(largest, m.changed.distance);
            // Named by type and name, as the lines name them: two maps of one
            // name and two types are two maps.
            names += (names.empty() ? "" : ", ") + EscapedLine(host::FourCcText(map.type)) + " " +
                     QuotedName(map.name) + " (" + what + ")";
        }
        if (!names.empty()) parts.push_back((morphs ? "morphs that differ: " : "other maps that differ: ") + names);
    }
    if (!diff.polygonMaps.empty()) {
        std::string names;
        for (const KeyedDiff &d : diff.polygonMaps) {
            names += (names.empty() ? "" : ", ") + d.what;
            if (d.changed.count) largest = std::max(largest, d.changed.distance);
        }
        parts.push_back("per-polygon maps that differ: " + names);
    }
    if (!diff.meshes.empty()) {
        std::string names;
        for (const MeshDiff &m : diff.meshes) {
            std::vector<std::string> what;
            if (!m.weightsA.empty() || !m.weightsB.empty()) what.push_back("default weights");
            if (!m.nodeWeights.empty()) what.push_back("node weights");
            if (!m.targetsA.empty() || !m.targetsB.empty()) what.push_back("targets");
            for (const AttributeDiff &a : m.attributes) {
                // Drops the target's name and the primitive, so the same attribute differing in
                // several targets or primitives is named once: NORMAL in two targets gives a
                // single "target NORMAL", kept apart from the base's "NORMAL".
                const std::string attribute = a.target.empty() ? a.attribute : "target " + a.attribute;
                if (std::find(what.begin(), what.end(), attribute) == what.end()) what.push_back(attribute);
            }
            std::string list;
            for (const std::string &w : what) list += (list.empty() ? "" : ", ") + w;
            names += (names.empty() ? "" : ", ") + ("mesh " + std::to_string(m.index) + " " + QuotedName(m.name)) + " (" +
                     list + ")";
        }
        parts.push_back("glTF meshes that differ: " + names);
    }
    // Parts are joined by semicolons because they contain commas themselves, as in "1 layer
    // differs; base shape moved (2 points, largest move 0.5); largest change 0.5".
    std::string line;
    for (const std::string &part : parts) line += (line.empty() ? "" : "; ") + part;
    if (largest >= 0) line += "; largest change " + DistanceText(largest);
    return line;
}

} // namespace morphhost
