// Vertex attributes of glTF primitives as floats (NORMAL, TANGENT,
// TEXCOORD_n, COLOR_n, JOINTS_n, WEIGHTS_n and their morph target
// displacements) and animation values: decoded
// from the checked model (gltf_source.h) for the writer's normals, for
// `info` and for `diff`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/gltf/gltf_source.h"

namespace host {

// The number of components of an accessor type ("SCALAR" 1, "VEC2" 2 ... "MAT4" 16); 0 for another.
int GltfTypeWidth(const std::string &type);

// Decodes any accessor as floats, `width` of them an element (its type's
// width): float components as they are, integers as their values,
// normalised integers by the format's rule; dense, strided, sparse or
// without a view (zeros). False with `error` for data outside the binary
// chunk or a sparse part that does not hold together.
bool DecodeFloats(const GltfSource &source, int accessor, std::vector<float> &out, int &width, std::string &error);

// The accessor that `primitive`'s attribute `name` names (target -1) or that
// of its morph target `target`, -1 when there is none.
int AttributeAccessor(const GltfJson &primitive, int target, const char *name);

} // namespace host
