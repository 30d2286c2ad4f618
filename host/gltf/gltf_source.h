// What the glTF reader keeps for the writer: the file's JSON document, its
// binary chunk, and the checked model of that same document (buffers, views,
// accessors, meshes, nodes) that both the reader and the writer go by. Every
// index, count, offset, length and stride in the model was checked against
// the JSON it came from, so the writer may index the document with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gltf/gltf_meshopt.h"
#include "host/gltf/gltf_uri.h"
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

// A byte range [begin, end) of one buffer.
struct GltfRange {
    int buffer = -1;
    uint64_t begin = 0, end = 0;
    bool overlaps(const GltfRange &o) const { return buffer == o.buffer && begin < o.end && o.begin < end; }
};

struct GltfView {
    int buffer = 0;
    uint64_t offset = 0, length = 0;
    uint64_t stride = 0; // 0: none given (elements tightly packed)
    // Meshopt-compressed (EXT_ or KHR_meshopt_compression): where its
    // compressed bytes are and how they decode into the view's bytes.
    bool compressed = false;
    GltfRange compressedRange;
    MeshoptLayout layout;
    GltfRange range() const { return {buffer, offset, offset + length}; }
};

struct GltfSparse {
    uint64_t count = 0;
    int indicesView = -1;
    uint64_t indicesOffset = 0;
    uint32_t indexSize = 0; // 1, 2 or 4 bytes
    int valuesView = -1;
    uint64_t valuesOffset = 0;
};

struct GltfAccessor {
    int view = -1;          // -1: no buffer view (all zero, but for a sparse part)
    uint64_t offset = 0;    // within its view
    uint64_t count = 0;
    int componentType = 0;
    std::string type;       // "SCALAR", "VEC3", ...
    bool normalized = false;
    uint64_t elementSize = 0; // bytes of one element as stored (matrix columns padded)
    bool sparse = false;
    GltfSparse parts;

    bool isFloatVec3() const { return type == "VEC3" && componentType == 5126 && !normalized; }
};

// The points of one primitive: object points [firstPoint, firstPoint + count).
struct GltfSpan {
    int primitive = 0;          // index within the mesh's primitives
    int positionAccessor = -1;  // -1: the primitive has no POSITION (no points)
    std::vector<int> targetAccessors; // per target: its POSITION accessor, -1 when none
    uint32_t firstPoint = 0;
    uint32_t count = 0;
    uint64_t vertices = 0;      // the primitive's vertex count (its attributes' count), points or not
    int indicesAccessor = -1;   // its indices, -1 when it has none
    // A primitive without POSITION: the attribute (and accessor type) a new
    // target of all zeros displaces, one the primitive has (NORMAL first).
    std::string zeroAttribute, zeroType;
    // The accessors whose bytes the reader gave back once it had decoded them
    // into the object, exactly (they read as zero since: see GiveBackDecoded),
    // each with a hash of its bytes as read, by which the writer tells whether
    // the object's values still are those bytes.
    bool positionReleased = false;
    uint64_t positionHash = 0;
    std::vector<uint8_t> targetReleased; // per target
    std::vector<uint64_t> targetHash;
    int sameAs = -1;            // index of the earlier span of the mesh whose points these are
};

struct GltfMesh {
    std::vector<GltfSpan> spans; // one per primitive, in order
    std::vector<std::string> targetNames; // as shown: the file's names or "(target N)"
    std::vector<uint8_t> unnamed;         // per target: the name is the reader's placeholder
    bool namesInFile = false;             // extras.targetNames was there
    bool weightsAnimated = false;         // an animation drives the weights of a node using it
};

struct GltfNode {
    int mesh = -1;
    bool scales = false; // its scale or matrix is not a unit scale
};

struct GltfSource {
    Lwo2Bytes file;             // the file as read, in the host's file buffer (written back when nothing changed)
    bool jsonForm = false;      // a glTF JSON file (.gltf), not a .glb
    // Per buffer: its bytes when it has a URI (a data: URI or a file beside
    // the document, read to its byteLength); empty for the binary chunk and
    // for a meshopt fallback buffer, which has no bytes of its own.
    std::vector<std::vector<uint8_t>> bufferData;
    std::vector<std::string> bufferUris; // per buffer: its URI as read, empty for none
    std::vector<uint8_t> fallback;       // per buffer: a meshopt fallback buffer
    bool quantization = false;           // the file declares KHR_mesh_quantization
    // Per view: its decoded bytes when it is meshopt-compressed, else empty.
    std::vector<std::vector<uint8_t>> decodedViews;
    GltfJson json;              // its JSON chunk, parsed: the document the writer edits
    std::size_t binOffset = 0;  // its binary chunk within `file`
    std::size_t binSize = 0;
    bool hasBin = false;
    int binBuffer = -1;         // the buffer that is the binary chunk (0, or -1 when none is)
    std::vector<uint8_t> tail;  // chunks after the binary one, kept as read

    // The model, checked against `json`: one entry per element of its array.
    std::vector<GltfView> views;
    std::vector<GltfAccessor> accessors;
    std::vector<uint32_t> accessorUses; // per accessor: attributes, targets, indices and other members naming it
    std::vector<int> imageViews;        // per image: its buffer view, -1 when none
    std::vector<GltfMesh> meshes;
    std::vector<GltfNode> nodes;
    // Per accessor: no other buffer view, accessor, sparse part or image
    // covers a byte of its dense data in the binary chunk (by byte range,
    // whatever view names them), so that it may be rewritten in place.
    std::vector<uint8_t> ownsBytes;

    const uint8_t *bin() const { return file.data() + binOffset; }
    // The bytes of buffer `b` (null for a fallback buffer) and of view `v`
    // (decoded when compressed); the model has checked every range.
    const uint8_t *bufferBytes(int b) const {
        if (b == binBuffer) return bin();
        return bufferData[std::size_t(b)].empty() ? nullptr : bufferData[std::size_t(b)].data();
    }
    // The buffer new bytes go to and accessors are rewritten in: the binary
    // chunk of a .glb, else the first buffer with bytes of its own (a file's,
    // or a data: URI's); -1 for none.
    int growthBuffer() const {
        if (binBuffer >= 0) return binBuffer;
        for (std::size_t b = 0; b < bufferUris.size(); ++b)
            if (!bufferUris[b].empty()) return int(b);
        return -1;
    }
    const uint8_t *viewBytes(int v) const {
        const GltfView &view = views[std::size_t(v)];
        if (view.compressed) return decodedViews[std::size_t(v)].data();
        const uint8_t *buffer = bufferBytes(view.buffer);
        return buffer ? buffer + view.offset : nullptr;
    }
};

// Builds the checked model (views, accessors, meshes, nodes) from
// `source.json`; false with `error` naming the first member out of range.
// Meshopt-compressed views are decoded here, within the model's budget.
bool BuildGltfModel(GltfSource &source, std::string &error);

// The buffers of a glTF JSON document as `LoadBuffers` takes them (URI and
// byteLength of each, checked as integers); false with `error` for one that
// is not an object, or whose byteLength or URI is of the wrong kind.
bool GltfBufferSources(const GltfJson &json, std::vector<BufferSource> &out, std::string &error);

// The byte ranges an accessor reads: its dense part (when it has a view) and
// its sparse indices and values; none for a part that is absent.
std::vector<GltfRange> AccessorRanges(const GltfSource &source, int accessor);

// Decodes a float VEC3 accessor (dense, strided, sparse or with no buffer
// view) from the binary chunk into `out` (3 floats per element, its count of
// them), checking its sparse indices.
bool DecodeVec3(const GltfSource &source, int accessor, float *out, std::string &error);
bool DecodeVec3(const GltfSource &source, int accessor, std::vector<float> &out, std::string &error);
// True when the accessor reads `values` (3 floats per element, its count of
// them) to the bit; compared in place where it has a view of its own bytes,
// else decoded into `scratch`.
bool SameAsAccessor(const GltfSource &source, int accessor, const float *values, std::vector<float> &scratch);

// The refusal of an extension the file uses, with the fix; empty for one that can be read.
std::string GltfExtensionRefusal(const std::string &name, bool required);

// A hash of `count` elements of 3 floats, bit for bit.
uint64_t HashFloats(const float *values, std::size_t count);

// Decodes an accessor of unsigned integers (a primitive's indices: 8, 16 or
// 32 bits, in a buffer view of the binary chunk, possibly strided) into `out`.
bool DecodeIndices(const GltfSource &source, int accessor, std::vector<uint32_t> &out, std::string &error);

// The shown name of a target without one.
std::string UnnamedTargetName(std::size_t target);

} // namespace host
