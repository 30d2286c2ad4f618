// Normals and tangents of a glTF mesh that follow its moved positions: which
// vertices moved, which move it was (a blend of the targets baked into the
// base, an affine map such as a turn or a scale, a turn of a target's
// displacements), and the NORMAL and TANGENT values (of the base and of the
// targets) that follow it, by the exact rules of host/shading/shading.h;
// or, on request, area-weighted normals from the moved triangles. The writer
// writes what this gives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/gltf/gltf.h"
#include "host/gltf/gltf_source.h"

namespace host {

// New values for one attribute of a primitive or of one of its targets.
struct GltfShadingEdit {
    int primitive = 0;
    int target = -1;            // -1: the primitive's own attribute
    std::string attribute;      // "NORMAL" or "TANGENT"
    int width = 3;              // 3, or 4 for a base TANGENT (xyz and the bitangent's sign)
    std::vector<float> values;  // width floats per vertex of the primitive
};

// The edits that make mesh `m`'s shading follow its positions: `targetMaps`
// gives, per target of the file, the map that now holds its positions (null
// for a target removed); file.normals the rule. Tells in `notes` what it could not follow (a
// warning when the base moved by no rule it knows; a note per target whose
// normal or tangent displacements are kept as they were).
bool MeshShading(const GltfFile &file, std::size_t m, const std::vector<const VertexMap *> &targetMaps,
                 std::vector<GltfShadingEdit> &edits, GltfWriteNotes &notes, std::string &error);

} // namespace host
