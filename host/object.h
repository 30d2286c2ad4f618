// The host's object model: layers, points, polygons as read, and vertex maps
// keyed by type and name over all the object's points.
#pragma once

#include <cstddef>
#include <cstdint>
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
struct VertexMap {
    uint32_t type = 0;
    std::string name;
    int dimension = 0;
    std::vector<float> values;    // dimension floats per object point
    std::vector<uint8_t> present; // 1 where the point holds a value
    bool changed = false;         // set when a kept edit wrote values, or created the map
};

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
    // Index into layers of the layer numbered `number`, or -1.
    int layerIndex(int number) const;
};

} // namespace host
