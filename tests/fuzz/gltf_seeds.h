// The glTF fuzz target's generated seeds: the sample object and small .glb
// files of each layout the reader and writer must handle (targets in the view
// of their POSITION, interleaved and quantised attributes, sparse accessors
// with and without a view, primitives sharing POSITION, an accessor of two
// meshes, an image in the buffer, animated weights). The
// seeds program writes them for the fuzz target; the glTF suite runs the
// target's round trip on them on every build.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/gltf/gltf_build.h"
#include "tests/fuzz/gltf_form_seeds.h"

namespace gltfseeds {

// A binary chunk built piece by piece, each piece 4-byte aligned.
struct Bin {
    std::vector<uint8_t> bytes;
    template <class T>
    std::size_t add(const std::vector<T> &values) {
        while (bytes.size() % 4) bytes.push_back(0);
        const std::size_t at = bytes.size();
        bytes.resize(at + values.size() * sizeof(T));
        std::memcpy(bytes.data() + at, values.data(), values.size() * sizeof(T));
        return at;
    }
};

constexpr char kAsset[] = R"("asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}])";

// Three vertices of a triangle, and two targets of it, all in one view (as
// the sample of the format's authors keeps them), with 2-byte indices.
inline std::vector<uint8_t> SharedView() {
    Bin b;
    b.add(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0});
    const std::size_t idx = b.add(std::vector<uint16_t>{0, 1, 2, 0});
    const std::string json = std::string("{") + kAsset +
        R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":3,"targets":[{"POSITION":1},{"POSITION":2}]}],"weights":[0.5,0.5],"extras":{"targetNames":["a","b"]}}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        R"({"bufferView":0,"byteOffset":36,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":0,"byteOffset":72,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":108},{"buffer":0,"byteOffset":)" + std::to_string(idx) +
        R"(,"byteLength":6}],"buffers":[{"byteLength":)" + std::to_string(b.bytes.size()) + "}]}";
    return host::PackGlb(json, b.bytes);
}

// POSITION and NORMAL interleaved in one strided view; a target with
// POSITION and NORMAL displacements.
inline std::vector<uint8_t> Interleaved() {
    Bin b;
    b.add(std::vector<float>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1});
    const std::size_t t = b.add(std::vector<float>{0, 0, 0.1f, 0, 0, 0.2f, 0, 0, 0, 0.3f, 0, 0});
    const std::size_t n = b.add(std::vector<float>{0, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0, 0});
    const std::string json = std::string("{") + kAsset +
        R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"mode":0,"targets":[{"POSITION":2,"NORMAL":3}]}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":4,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5126,"count":4,"type":"VEC3"},)"
        R"({"bufferView":2,"componentType":5126,"count":4,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":96,"byteStride":24,"target":34962},)"
        R"({"buffer":0,"byteOffset":)" + std::to_string(t) + R"(,"byteLength":48},)"
        R"({"buffer":0,"byteOffset":)" + std::to_string(n) + R"(,"byteLength":48}],)"
        R"("buffers":[{"byteLength":)" + std::to_string(b.bytes.size()) + "}]}";
    return host::PackGlb(json, b.bytes);
}

// Quantised positions (normalised shorts, stride 8) and a byte target, with
// the dequantising scale on the node.
inline std::vector<uint8_t> Quantised() {
    Bin b;
    b.add(std::vector<int16_t>{0, 0, 0, 0, 32767, 0, 0, 0, 0, 32767, 0, 0, -32767, -32767, 100, 0});
    const std::size_t t = b.add(std::vector<int8_t>{0, 10, 0, 0, -20, 0, 0, 0, 0, 0, 127, 0, 1, 1, 1, 0});
    const std::string json =
        R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_mesh_quantization"],"extensionsRequired":["KHR_mesh_quantization"],)"
        R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"scale":[2,2,2]}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":0,"targets":[{"POSITION":1}]}],"weights":[0]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5122,"normalized":true,"count":4,"type":"VEC3","min":[-32767,-32767,0],"max":[32767,32767,100]},)"
        R"({"bufferView":1,"componentType":5120,"normalized":true,"count":4,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":32,"byteStride":8},{"buffer":0,"byteOffset":)" + std::to_string(t) +
        R"(,"byteLength":16,"byteStride":4}],"buffers":[{"byteLength":)" + std::to_string(b.bytes.size()) + "}]}";
    return host::PackGlb(json, b.bytes);
}

// Sparse accessors: a target over no view, and one over a view of its own
// whose sparse values and indices lie at other offsets of one view.
inline std::vector<uint8_t> Sparse() {
    Bin b;
    b.add(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 0});
    const std::size_t base = b.add(std::vector<float>(15, 0.125f));
    const std::size_t sparse = b.add(std::vector<uint8_t>{1, 4, 0, 0});
    b.add(std::vector<float>{0, 0.5f, 0, 0.25f, 0, 0});
    const std::string json = std::string("{") + kAsset +
        R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":0,"targets":[{"POSITION":1},{"POSITION":2}]}],"extras":{"targetNames":["over none","over a view"]}}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":5,"type":"VEC3","min":[0,0,0],"max":[2,2,0]},)"
        R"({"componentType":5126,"count":5,"type":"VEC3","sparse":{"count":2,"indices":{"bufferView":2,"componentType":5121},"values":{"bufferView":2,"byteOffset":4}}},)"
        R"({"bufferView":1,"componentType":5126,"count":5,"type":"VEC3","sparse":{"count":2,"indices":{"bufferView":2,"componentType":5121},"values":{"bufferView":2,"byteOffset":4}}}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":60},{"buffer":0,"byteOffset":)" + std::to_string(base) +
        R"(,"byteLength":60},{"buffer":0,"byteOffset":)" + std::to_string(sparse) +
        R"(,"byteLength":28}],"buffers":[{"byteLength":)" + std::to_string(b.bytes.size()) + "}]}";
    return host::PackGlb(json, b.bytes);
}

// Two primitives sharing POSITION with targets of their own, a second mesh
// using the first one's POSITION accessor, and a PNG image in the buffer.
inline std::vector<uint8_t> Shared() {
    Bin b;
    b.add(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::size_t t1 = b.add(std::vector<float>{0.1f, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::size_t t2 = b.add(std::vector<float>{0, 0, 0, 0, 0.2f, 0, 0, 0, 0});
    const std::size_t img = b.add(std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    const std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],"nodes":[{"mesh":0},{"mesh":1}],)"
        R"("meshes":[{"name":"twice","primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":1}]},)"
        R"({"attributes":{"POSITION":0},"targets":[{"POSITION":2}]}],"extras":{"targetNames":["t"]}},)"
        R"({"name":"other","primitives":[{"attributes":{"POSITION":0}}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},{"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"}],)"
        R"("images":[{"bufferView":3,"mimeType":"image/png"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":)" + std::to_string(t1) +
        R"(,"byteLength":36},{"buffer":0,"byteOffset":)" + std::to_string(t2) + R"(,"byteLength":36},{"buffer":0,"byteOffset":)" +
        std::to_string(img) + R"(,"byteLength":8}],"buffers":[{"byteLength":)" + std::to_string(b.bytes.size()) + "}]}";
    return host::PackGlb(json, b.bytes);
}

// Weights animated by a channel, a node scaling its mesh, one sparse target.
inline std::vector<uint8_t> Animated() {
    host::GlbMeshSpec mesh;
    mesh.name = "Animated";
    host::GlbPrimitiveSpec p;
    p.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    p.indices = {0, 1, 2, 1, 3, 2};
    p.normals = true;
    host::GlbTargetSpec t;
    t.values = {0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0};
    p.targets = {t, t};
    p.targets[1].sparse = true;
    mesh.primitives = {p};
    mesh.targetNames = {"up", "up again"};
    mesh.weights = {0, 1};
    host::GlbSpec spec;
    spec.meshes = {mesh};
    spec.firstNodeScale = 2.0f;
    spec.animateFirstWeights = true;
    return host::BuildGlb(spec);
}

// Every seed with its name.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    return {
        {"sample", host::BuildSampleGlb()},
        {"grid", host::BuildLargeGlb(16, 2)},
        {"animated", Animated()},
        {"shared_view", SharedView()},
        {"interleaved", Interleaved()},
        {"quantised", Quantised()},
        {"sparse", Sparse()},
        {"shared", Shared()},
        {"json_only", host::PackGlb(R"({"asset":{"version":"2.0"}})", {})},
        // The forms files come in besides the plain .glb (gltf_form_seeds.h).
        {"quantised_positions", QuantisedSeed()},
        {"meshopt", MeshoptSeed()},
        {"data_uri_gltf", DataUriSeed()},
    };
}

} // namespace gltfseeds
