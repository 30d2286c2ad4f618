// Building .glb bytes from meshes, primitives and morph targets: for the
// sample object, the benchmark's large object and hand-made test files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/output_file.h"

namespace host {

struct GlbTargetSpec {
    std::vector<float> values; // a displacement (3 floats) per vertex of the primitive
    bool sparse = false;       // stored as a sparse accessor over no buffer view
};

struct GlbPrimitiveSpec {
    std::vector<float> positions;   // 3 floats per vertex
    std::vector<uint32_t> indices;  // triangles; none: no index accessor
    bool normals = false;           // a NORMAL attribute (all +Z)
    std::vector<GlbTargetSpec> targets;
};

struct GlbMeshSpec {
    std::string name;
    std::vector<GlbPrimitiveSpec> primitives;
    bool namesInExtras = true;            // write extras.targetNames
    std::vector<std::string> targetNames; // one per target
    std::vector<float> weights;           // mesh.weights; none: not written
};

struct GlbSpec {
    std::vector<GlbMeshSpec> meshes; // one node per mesh, in a scene
    float firstNodeScale = 1.0f;     // the first node's uniform scale (1: no scale written)
    bool animateFirstWeights = false; // an animation drives the first node's weights
};

std::vector<uint8_t> BuildGlb(const GlbSpec &spec);

// The container: a JSON text (padded with spaces), a binary chunk (padded
// with zeros; none when `bin` is empty and not `withBin`), then `tail` (whole
// chunks kept as read), written into a sink; false with the sink's error.
bool WriteGlb(ByteSink &sink, const std::string &json, const std::vector<uint8_t> &bin, bool withBin,
              const std::vector<uint8_t> &tail, std::string &error);
// The same with a binary chunk of `binSize` bytes that `writeBin` appends to
// the sink itself (straight from where its bytes are, with no whole copy).
bool WriteGlb(ByteSink &sink, const std::string &json, uint64_t binSize, bool withBin,
              const std::function<bool(ByteSink &)> &writeBin, const std::vector<uint8_t> &tail, std::string &error);
// The same as bytes in memory.
std::vector<uint8_t> PackGlb(const std::string &json, const std::vector<uint8_t> &bin, bool withBin = false,
                             const std::vector<uint8_t> &tail = {});
// The JSON text and binary chunk of a .glb; false when it is not one.
bool UnpackGlb(const std::vector<uint8_t> &glb, std::string &json, std::vector<uint8_t> &bin);

// examples/sample.glb: two meshes ("Head" of two primitives, "Hand"), named
// targets in both (one name shared), one sparse target.
std::vector<uint8_t> BuildSampleGlb();
// examples/scene.glb: one mesh "Face" (a bent grid with normals, tangents and
// UVs; targets Smile, with normal displacements, Blink and JawOpen) placed by
// a child node under a moved parent, and an animation "Talk" of its weights.
std::vector<uint8_t> BuildSceneGlb();
// One mesh of `points` vertices on a grid with `morphs` targets ("Morph1", ...)
// that displace every vertex: the benchmark's large object; with `normals`,
// a NORMAL attribute too (for the normals that follow a move).
std::vector<uint8_t> BuildLargeGlb(uint32_t points, int morphs, bool normals = false);

} // namespace host
