// The polygons of an LWO2 layer (its POLS chunks) as triangles, for pictures
// of the object: faces and subdivision cages become fans of triangles;
// curves, bones, metaballs and polygons of one or two points are counted.
#include "host/lwo2/lwo2_chunks.h"
#include "host/triangles.h"

namespace host {

namespace {

using lwo2::Id;

// What a polygon type shows.
bool HasSurface(uint32_t type) { return type == Id("FACE") || type == Id("PTCH") || type == Id("SUBD"); }

std::string Counted(std::size_t n, const std::string &what) {
    return std::to_string(n) + " " + what;
}

} // namespace

bool Lwo2Triangles(const Lwo2File &file, std::size_t layer, LayerTriangles &out, std::string &error) {
    out = LayerTriangles();
    if (layer >= file.object.layers.size()) {
        error = "layer index " + std::to_string(layer) + " is beyond the object's layers";
        return false;
    }
    const uint32_t points = file.object.layers[layer].pointCount;
    std::size_t small = 0;                  // faces of one or two points
    std::vector<std::pair<uint32_t, std::size_t>> other; // polygon types without a surface, with their counts
    std::vector<uint32_t> corners;
    for (const Lwo2Chunk &c : file.chunks) {
        if (c.id != lwo2::kPols || c.layer != int(layer) || c.length < 4) continue;
        const uint8_t *data = &file.bytes[c.offset + 8];
        const uint8_t *end = data + c.length;
        const uint32_t type = lwo2::Be32(data);
        const bool surface = HasSurface(type);
        std::size_t polygons = 0;
        const uint8_t *p = data + 4;
        while (end - p >= 2) {
            const uint32_t vertices = lwo2::Be16(p) & 0x03FFu;
            p += 2;
            corners.clear();
            for (uint32_t k = 0; k < vertices; ++k) {
                uint32_t index = 0;
                const uint32_t n = lwo2::ReadVx(p, end, index);
                if (n == 0 || index >= points) {
                    // The reader checked every polygon; a file that changed under us is refused all the same.
                    error = "POLS chunk at byte " + std::to_string(c.offset) + ": a polygon does not hold together";
                    return false;
                }
                p += n;
                corners.push_back(index);
            }
            ++polygons;
            if (!surface) continue;
            if (corners.size() < 3) {
                ++small;
                continue;
            }
            for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
                out.indices.push_back(corners[0]);
                out.indices.push_back(corners[k]);
                out.indices.push_back(corners[k + 1]);
            }
        }
        if (!surface && polygons) {
            bool found = false;
            for (auto &entry : other)
                if (entry.first == type) {
                    entry.second += polygons;
                    found = true;
                }
            if (!found) other.emplace_back(type, polygons);
        }
    }
    if (small) out.notes.push_back(Counted(small, small == 1 ? "polygon of fewer than 3 points (a point or a line)"
                                                             : "polygons of fewer than 3 points (points or lines)"));
    for (const auto &entry : other)
        out.notes.push_back(Counted(entry.second, (entry.second == 1 ? "polygon of type " : "polygons of type ") +
                                                      FourCcText(entry.first) + " (no surface)"));
    return true;
}

} // namespace host
