// The faces of an object's layer split into triangles, for pictures of the
// object (morphhost view): read from the file's own polygons (LWO2 POLS
// chunks, glTF primitives), in either format behind one entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ObjectFile;
struct Lwo2File;
struct GltfFile;

struct LayerTriangles {
    // Three indices per triangle, counted from the layer's first point
    // (0 .. layer.pointCount - 1), every one checked to be in range.
    std::vector<uint32_t> indices;
    // What is not shown, one line each ("3 polygons of 2 points (lines)").
    std::vector<std::string> notes;
};

// The triangles of layer `layer` (an index into object.layers). A polygon of
// n >= 3 points becomes the n - 2 triangles of a fan from its first point,
// in its own order; glTF triangle strips and fans are unrolled. Points,
// lines, curves, bones and anything else that has no surface are counted in
// the notes. Returns false, `error` naming what is wrong, for faces the file
// cannot describe (an index accessor past its data).
bool ObjectTriangles(const ObjectFile &file, std::size_t layer, LayerTriangles &out, std::string &error);
bool Lwo2Triangles(const Lwo2File &file, std::size_t layer, LayerTriangles &out, std::string &error);
bool GltfTriangles(const GltfFile &file, std::size_t layer, LayerTriangles &out, std::string &error);

} // namespace host
