// The page of `morphhost view`: one self-contained HTML file, the page
// template built from web/ (embedded in morphhost at build time) with the
// objects embedded in it as data.
//
// The data is one JSON document in a <script type="application/json"> block:
//   {"version": 1,
//    "objects": [{"name", "format": "LWO2" | "glTF", "points",
//                 "meshes": [{"name", "number", "first", "points",
//                             "matrix": where the scene puts the mesh (glTF: the world
//                                       matrix of its first node, column-major; absent
//                                       where none moves it),
//                             "positions": base64 of float32 x, y, z per point,
//                             "triangles": base64 of uint32 indices (3 a triangle,
//                                          counted from the mesh's first point),
//                             "targets": [{"morph": index into "morphs",
//                                          "deltas": base64 of float32 per point}]}],
//                 "morphs": [{"name", "type": "MORF" | "SPOT", "weight",
//                             "moves": points with a displacement, "largest"}],
//                 "notes": [what is not shown, one line each]}],
//    "diff": {"summary", "lines": [as morphhost diff prints them],
//             "morphs": [{"name", "type"} of each morph that differs]}}   (two objects only)
// Floats are little-endian. Every layer is a mesh; every 'MORF' map is a
// morph of displacements and every 'SPOT' map one of its positions minus the
// base positions, both of dimension 3, over the mesh's points (zero where a
// point holds no value). Other maps (weights, UVs, colours) are not shown
// and said so in the notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/morphhost/io/objects.h"

namespace morphhost {

// One object of a page and the name it is shown by.
struct PageObject {
    const LoadedObject *object = nullptr;
    std::string name;
};

// What writes the page of one object, or of two (a before and an after)
// compared as `morphhost diff` compares them, into a sink: the template's
// text with the data where its marker stands, the objects' arrays encoded
// as they are written (never held whole as text). "<" in the data is written
// \u003c, so that no text in it can end its block. The encoder fails, with
// its error, when an object's faces cannot be read. The objects must outlive it.
host::Encoder ViewPageEncoder(const std::vector<PageObject> &objects);

// A page of this many bytes or more is said to be large for a browser.
constexpr uint64_t kLargePage = uint64_t(64) << 20;

// Writes the page to the target whole or not at all (through WriteOutput),
// and tells on standard error when it is large; throws UsageError naming the
// target.
void WriteViewPage(const std::vector<PageObject> &objects, const OutputTarget &target);

// The page template as built from web/, and the marker in it where the data goes.
extern const unsigned char kViewTemplate[];
extern const std::size_t kViewTemplateSize;
constexpr char kViewDataMarker[] = "/*MORPHHOST_VIEW_DATA*/";

} // namespace morphhost
