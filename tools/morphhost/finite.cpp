// Finding the infinities and NaNs a run made in positions and map values.
#include "tools/morphhost/finite.h"

#include <cmath>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

bool AllFinite(const float *values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// "(x, y, z)" as morphhost prints floats everywhere (the same on every system).
std::string Numbers(const float *values, int count) {
    std::string text = "(";
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + FloatText(values[i]);
    return text + ")";
}

std::string PointText(const host::Object &object, std::size_t point) {
    const host::Layer &layer = object.layers[object.pointLayer[point]];
    return "point " + std::to_string(point - layer.firstPoint) + " of layer " + std::to_string(layer.number);
}

// The first point of the map holding a non-finite value, or -1.
long FirstBadValue(const host::VertexMap &map, std::size_t points) {
    long bad = -1;
    const int dim = map.dimension;
    map.forEachValue(0, points, [&](std::size_t point, const float *values) {
        if (bad < 0 && !AllFinite(values, std::size_t(dim))) bad = long(point);
    });
    return bad;
}

} // namespace

FiniteBaseline NonFiniteBefore(const host::Object &object) {
    FiniteBaseline before;
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        const host::Layer &layer = object.layers[l];
        if (!AllFinite(object.positions.data() + 3 * std::size_t(layer.firstPoint), 3 * std::size_t(layer.pointCount)))
            before.layers.insert(l);
    }
    for (const host::VertexMap &map : object.maps)
        if (FirstBadValue(map, object.pointCount()) >= 0) before.maps.insert({map.type, map.name});
    return before;
}

std::optional<std::string> FirstNonFinite(const host::Object &object, const FiniteBaseline &before) {
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        const host::Layer &layer = object.layers[l];
        if (!layer.pointsMoved || before.layers.count(l)) continue;
        for (std::size_t p = layer.firstPoint; p < std::size_t(layer.firstPoint) + layer.pointCount; ++p) {
            const float *position = object.positions.data() + 3 * p;
            if (!AllFinite(position, 3)) return PointText(object, p) + " was moved to " + Numbers(position, 3);
        }
    }
    for (const host::VertexMap &map : object.maps) {
        if (!map.changed || before.maps.count({map.type, map.name})) continue;
        const long bad = FirstBadValue(map, object.pointCount());
        if (bad >= 0)
            return PointText(object, std::size_t(bad)) + ", map " + EscapedLine(host::FourCcText(map.type)) + " " +
                   QuotedName(map.name) + ", holds " + Numbers(map.valueAt(std::size_t(bad)), map.dimension);
    }
    return std::nullopt;
}

} // namespace morphhost
