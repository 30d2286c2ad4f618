// Finding the infinities and NaNs a run made in positions and map values.
#include "tools/morphhost/finite.h"

#include <cmath>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// "(x, y, z)" as morphhost prints floats everywhere (the same on every system).
std::string Numbers(const float *values, int count) {
    // A count of zero gives "()", and the separator goes before each value except the first, so
    // {1, 2} reads "(1, 2)" if FloatText prints those values plainly.
    std::string text = "(";
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + FloatText(values[i]);
    return text + ")";
}

// The object numbers its points across all layers, while messages count from the start of the
// point's own layer: point 12 of a layer whose firstPoint is 10 reads "point 2".
std::string PointText(const host::Object &object, std::size_t point) {
    const host::Layer &layer = object.layers[object.pointLayer[point]];
    return "point " + std::to_string(point - layer.firstPoint) + " of layer " + std::to_string(layer.number);
}

std::string MapText(const host::VertexMap &map) {
    return "map " + EscapedLine(host::FourCcText(map.type)) + " " + QuotedName(map.name);
}

// Calls `visit(point, slot)` for each value of the map that is not finite.
template <typename Visit> void ForEachNonFinite(const host::VertexMap &map, std::size_t points, Visit visit) {
    // A negative dimension turned straight into std::size_t would become a huge loop bound; taken
    // as 0, the map has no components to visit.
    const std::size_t dim = map.dimension > 0 ? std::size_t(map.dimension) : 0;
    map.forEachValue(0, points, [&](std::size_t point, const float *values) {
        // The slot is unique within the map: component 2 of point 4 in a map of dimension 3 is 4 *
        // 3 + 2 = 14. Baseline and later checks both get their slots here, so they match only
        // while the dimension stays the same.
        for (std::size_t k = 0; k < dim; ++k)
            if (!std::isfinite(values[k])) visit(point, point * dim + k);
    });
}

// Null means that no value of a map with this type and name was recorded before the run, so
// callers blame each bad value found in it on the run.
const std::set<std::size_t> *BaselineOf(const FiniteBaseline &before, const host::VertexMap &map) {
    auto found = before.maps.find({map.type, map.name});
    return found == before.maps.end() ? nullptr : &found->second;
}

} // namespace

// Must be taken before the run changes the object. It scans all layers and maps whatever their
// change flags say, and a map gets an entry only with its first bad slot, so empty() holds exactly
// when everything was finite.
FiniteBaseline NonFiniteBefore(const host::Object &object) {
    FiniteBaseline before;
    for (std::size_t i = 0; i < object.positions.size(); ++i)
        if (!std::isfinite(object.positions[i])) before.positions.insert(i);
    for (const host::VertexMap &map : object.maps)
        ForEachNonFinite(map, object.pointCount(),
                         [&](std::size_t, std::size_t slot) { before.maps[{map.type, map.name}].insert(slot); });
    return before;
}

// Positions are searched before maps. If x was NaN as read and y became infinite, y alone triggers
// the message, though all three coordinates are printed.
std::optional<std::string> FirstNonFinite(const host::Object &object, const FiniteBaseline &before) {
    for (const host::Layer &layer : object.layers) {
        if (!layer.pointsMoved) continue;
        for (std::size_t p = layer.firstPoint; p < std::size_t(layer.firstPoint) + layer.pointCount; ++p) {
            const float *position = object.positions.data() + 3 * p;
            for (std::size_t k = 0; k < 3; ++k)
                if (!std::isfinite(position[k]) && !before.positions.count(3 * p + k))
                    return PointText(object, p) + " was moved to " + Numbers(position, 3);
        }
    }
    for (const host::VertexMap &map : object.maps) {
        if (!map.changed) continue;
        const std::set<std::size_t> *baseline = BaselineOf(before, map);
        // The visit cannot be stopped early, so -1 stands for "none yet" and the test on `bad`
        // keeps the first point found.
        long bad = -1;
        ForEachNonFinite(map, object.pointCount(), [&](std::size_t point, std::size_t slot) {
            if (bad < 0 && !(baseline && baseline->count(slot))) bad = long(point);
        });
        if (bad >= 0)
            return PointText(object, std::size_t(bad)) + ", " + MapText(map) + ", holds " +
                   Numbers(map.valueAt(std::size_t(bad)), map.dimension);
    }
    return std::nullopt;
}

// Counts components, not points: a moved position with two coordinates that were NaN before and
// still are not finite adds 2.
std::optional<std::string> NonFiniteAsReadNote(const host::Object &object, const FiniteBaseline &before) {
    if (before.empty()) return std::nullopt;
    std::size_t count = 0;
    std::string first;
    for (const host::Layer &layer : object.layers) {
        if (!layer.pointsMoved) continue;
        for (std::size_t p = layer.firstPoint; p < std::size_t(layer.firstPoint) + layer.pointCount; ++p)
            for (std::size_t k = 0; k < 3; ++k)
                if (before.positions.count(3 * p + k) && !std::isfinite(object.positions[3 * p + k])) {
                    if (!count++) first = PointText(object, p) + "'s position";
                }
    }
    for (const host::VertexMap &map : object.maps) {
        const std::set<std::size_t> *baseline = map.changed ? BaselineOf(before, map) : nullptr;
        if (!baseline) continue;
        ForEachNonFinite(map, object.pointCount(), [&](std::size_t point, std::size_t slot) {
            if (baseline->count(slot) && !count++) first = PointText(object, point) + ", " + MapText(map);
        });
    }
    // Reached with a non-empty baseline when the bad values lie in layers and maps the run left
    // alone, or when the run replaced them with finite ones.
    if (!count) return std::nullopt;
    return std::to_string(count) + (count == 1 ? " value" : " values") + " not finite as read, from " + first +
           ", left so: not blamed on the run";
}

} // namespace morphhost
