// The discontinuous vertex maps of an LWO2 file (VMAD chunks: a value per
// point of a polygon, such as the UVs of a seam), decoded for comparison.
// The object model does not hold them (the writer keeps their chunks as
// read); `morphhost diff` compares them through this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/lwo2/lwo2.h"

namespace host {

// One discontinuous map: every entry of the VMAD chunks of its type and name,
// in file order.
struct Lwo2PolygonMap {
    uint32_t type = 0;
    std::string name;
    int dimension = 0;
    struct Entry {
        uint32_t point;   // object point (the layer's first point + the chunk's index)
        uint32_t polygon; // the polygon's index within its layer
        uint32_t layer;   // index into object.layers
    };
    std::vector<Entry> entries;
    std::vector<float> values; // dimension floats per entry
};

// Decodes every VMAD chunk of the file, maps in the order they first appear.
// False, with `error` naming the chunk and offset, for a chunk that does not
// hold together (a point or polygon index past its layer, a map of one name whose chunks
// disagree on the dimension, an entry cut short).
bool ReadLwo2PolygonMaps(const Lwo2File &file, std::vector<Lwo2PolygonMap> &maps, std::string &error);

} // namespace host
