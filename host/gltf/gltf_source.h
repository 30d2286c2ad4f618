// What the glTF reader keeps for the writer: the file's JSON document, its
// binary chunk, and per mesh where its points come from and which target
// each map name was read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/lwo2/lwo2.h"

namespace host {

using GltfJson = nlohmann::json;

// The member `key` of a JSON object, or a null value when there is none (or
// `j` is no object); a reference, never a copy.
inline const GltfJson &Member(const GltfJson &j, const char *key) {
    static const GltfJson none;
    if (!j.is_object()) return none;
    auto it = j.find(key);
    return it == j.end() ? none : *it;
}

// The points of one primitive: object points [firstPoint, firstPoint + count).
struct GltfSpan {
    int primitive = 0;          // index within the mesh's primitives
    int positionAccessor = -1;  // -1: the primitive has no POSITION (no points)
    std::vector<int> targetAccessors; // per target: its POSITION accessor, -1 when none
    uint32_t firstPoint = 0;
    uint32_t count = 0;
    int sameAs = -1;            // index of the earlier span of the mesh whose points these are
};

struct GltfMesh {
    std::vector<GltfSpan> spans;
    std::vector<std::string> targetNames; // as shown: the file's names or "(target N)"
    std::vector<uint8_t> unnamed;         // per target: the name is the reader's placeholder
    bool namesInFile = false;             // extras.targetNames was there
};

// Bytes held elsewhere (the binary chunk within the file, or the writer's copy).
struct GltfBytes {
    const uint8_t *bytes = nullptr;
    std::size_t length = 0;
    const uint8_t *data() const { return bytes; }
    std::size_t size() const { return length; }
};

struct GltfSource {
    Lwo2Bytes file;             // the file as read, in the host's file buffer (written back when nothing changed)
    GltfJson json;              // its JSON chunk, parsed
    std::size_t binOffset = 0;  // its binary chunk (buffer 0) within `file`
    std::size_t binSize = 0;
    bool hasBin = false;
    std::vector<uint8_t> tail;  // chunks after the binary one, kept as read
    std::vector<GltfMesh> meshes;

    GltfBytes bin() const { return {file.data() + binOffset, binSize}; }
};

// Decodes a float VEC3 accessor (dense, strided, sparse or with no buffer
// view) from the document and binary chunk into `out` (3 floats per element).
bool DecodeVec3Accessor(const GltfJson &json, GltfBytes bin, int accessor,
                        std::vector<float> &out, std::string &error);

// Decodes an accessor of unsigned integers (a primitive's indices: 8, 16 or
// 32 bits, in a buffer view, possibly strided) into `out`, checked against
// the binary chunk.
bool DecodeIndexAccessor(const GltfJson &json, GltfBytes bin, int accessor, std::vector<uint32_t> &out,
                         std::string &error);

// The shown name of a target without one.
std::string UnnamedTargetName(std::size_t target);

} // namespace host
