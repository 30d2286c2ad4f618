// Decoding the VMAD chunks of an LWO2 file (see lwo2_vmad.h).
#include "host/lwo2/lwo2_vmad.h"

#include "host/lwo2/lwo2_chunks.h"

namespace host {

using namespace lwo2;

namespace {
// Gathers the VMAD chunks of a parsed file into one map per type and name, reading entries
// straight from the raw bytes in chunk order. Each chunk passes its layer, header and name checks
// before its map is looked up or created. Its entries are then bounded by the layer's point and
// polygon counts, which must already be in the object.
constexpr uint32_t kVmad = Id("VMAD");
// A dimension beyond this is no real map (UVs have 2, colours 3 or 4).
constexpr uint32_t kLargestDimension = 64;
} // namespace

// The first bad chunk ends the decoding, and entries stored before it stay in maps, so the
// contents are partial after a false return. A file with no VMAD chunk gives true and an empty
// list.
bool ReadLwo2PolygonMaps(const Lwo2File &file, std::vector<Lwo2PolygonMap> &maps, std::string &error) {
    maps.clear();
    const Object &object = file.object;
    for (const Lwo2Chunk &c : file.chunks) {
        if (c.id != kVmad) continue;
        const uint8_t *p = file.bytes.data() + c.offset + 8;
        const uint8_t *end = p + c.length;
        if (c.layer < 0 || std::size_t(c.layer) >= object.layers.size()) {
            error = Where(c.id, c.offset) + ": it comes before any layer";
            return false;
        }
        if (end - p < 6) {
            error = Where(c.id, c.offset) + ": it is too short for a type and a dimension";
            return false;
        }
        const uint32_t type = Be32(p);
        const uint32_t dimension = Be16(p + 4);
        std::string name;
        const uint32_t nameSize = ReadName(p + 6, end, name);
        if (nameSize == 0 || dimension > kLargestDimension) {
            error = Where(c.id, c.offset) + (nameSize == 0 ? ": its name has no end" : ": its dimension " +
                                                              std::to_string(dimension) + " is beyond " +
                                                              std::to_string(kLargestDimension));
            return false;
        }
        p += 6 + nameSize;
        // Good for this chunk only: a later push_back may move the maps.
        Lwo2PolygonMap *map = nullptr;
        for (Lwo2PolygonMap &m : maps)
            if (m.type == type && m.name == name) map = &m;
        if (!map) {
            maps.push_back(Lwo2PolygonMap());
            map = &maps.back();
            map->type = type;
            map->name = name;
            // The first chunk fixes the dimension. Holding later chunks to it keeps the values of
            // entry i at i * dimension.
            map->dimension = int(dimension);
        } else if (map->dimension != int(dimension)) {
            error = Where(c.id, c.offset) + ": map \"" + name + "\" has dimension " + std::to_string(dimension) +
                    " here and " + std::to_string(map->dimension) + " in an earlier chunk";
            return false;
        }
        const Layer &layer = object.layers[std::size_t(c.layer)];
        while (p < end) {
            uint32_t point = 0, polygon = 0;
            const uint32_t a = ReadVx(p, end, point);
            // A failed first index makes b zero too, so one test below covers both. With dimension
            // 2 and two 2-byte indices, an entry takes 4 + 8 = 12 bytes.
            const uint32_t b = a ? ReadVx(p + a, end, polygon) : 0;
            if (!b || std::size_t(end - p - a - b) < std::size_t(dimension) * 4) {
                error = Where(c.id, c.offset) + ": an entry at byte " + std::to_string(p - file.bytes.data()) +
                        " is cut short";
                return false;
            }
            // Without this check, adding firstPoint could land on another layer's point.
            if (point >= layer.pointCount) {
                error = IndexPastLayer(file, c, p, point, layer.pointCount);
                return false;
            }
            if (polygon >= layer.polygonCount) {
                error = Where(c.id, c.offset) + ": polygon index " + std::to_string(polygon) + " at byte " +
                        std::to_string(p + a - file.bytes.data()) + " is past the layer's " +
                        std::to_string(layer.polygonCount) + " polygons";
                return false;
            }
            p += a + b;
            // With firstPoint 100, chunk index 5 is stored as point 105, while the polygon index
            // stays as read.
            map->entries.push_back({layer.firstPoint + point, polygon, uint32_t(c.layer)});
            for (uint32_t k = 0; k < dimension; ++k) map->values.push_back(BeFloat(p + 4 * k));
            p += 4 * dimension;
        }
    }
    return true;
}

} // namespace host
