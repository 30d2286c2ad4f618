// Seeds of the glTF fuzz target for the forms files come in besides the
// plain .glb: positions and targets quantised (KHR_mesh_quantization), views
// meshopt-compressed (EXT_meshopt_compression, with a fallback buffer and the
// exponential filter on a target), and a glTF JSON file whose buffer is a
// data: URI. Small, so that the fuzzer's mutations reach every member.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_meshopt.h"
#include "host/gltf/gltf_pack.h"
#include "host/gltf/gltf_quantize.h"
#include "host/gltf/gltf_uri.h"

namespace gltfseeds {

constexpr char kFormAsset[] = R"("asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"scale":[0.01,0.01,0.01]}])";

// A triangle's positions as normalised shorts (stride 8) and one target as
// plain bytes (stride 4), in one buffer.
inline std::vector<uint8_t> QuantisedSeed() {
    std::vector<uint8_t> bin(24 + 12, 0);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float target[9] = {0, 0, 3, 0, 0, -2, 1, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) {
            host::FloatToComponent(positions[i * 3 + c], host::kGltfShort, true, &bin[std::size_t(i) * 8 + std::size_t(c) * 2]);
            host::FloatToComponent(target[i * 3 + c], host::kGltfByte, false, &bin[24 + std::size_t(i) * 4 + std::size_t(c)]);
        }
    const std::string json = std::string("{") + kFormAsset +
        R"(,"extensionsUsed":["KHR_mesh_quantization"],"extensionsRequired":["KHR_mesh_quantization"],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":1}]}],"extras":{"targetNames":["q"]}}],)"
        R"("accessors":[{"bufferView":0,"componentType":5122,"normalized":true,"count":3,"type":"VEC3","min":[0,0,0],"max":[32767,32767,0]},)"
        R"({"bufferView":1,"componentType":5120,"count":3,"type":"VEC3","min":[0,0,-2],"max":[1,0,3]}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":24,"byteStride":8},{"buffer":0,"byteOffset":24,"byteLength":12,"byteStride":4}],)"
        R"("buffers":[{"byteLength":36}]})";
    return host::PackGlb(json, bin);
}

// The same triangle as floats, its positions and target in compressed views
// (the target with the exponential filter) that decode into a fallback buffer.
inline std::vector<uint8_t> MeshoptSeed() {
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0}, target = {0, 0, 0.5f, 0, 0, -0.25f, 0.125f, 0, 0};
    std::vector<uint8_t> a, b, bin;
    std::string error;
    host::MeshoptLayout layout{host::MeshoptMode::Attributes, host::MeshoptFilter::None, 12, 3};
    host::EncodeMeshopt(layout, reinterpret_cast<const uint8_t *>(positions.data()), 36, a, error);
    layout.filter = host::MeshoptFilter::Exponential;
    host::EncodeMeshopt(layout, reinterpret_cast<const uint8_t *>(target.data()), 36, b, error);
    bin = a;
    while (bin.size() % 4) bin.push_back(0);
    const std::size_t at = bin.size();
    bin.insert(bin.end(), b.begin(), b.end());
    const std::string json = std::string("{") + kFormAsset +
        R"(,"extensionsUsed":["EXT_meshopt_compression"],"extensionsRequired":["EXT_meshopt_compression"],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":1}]}],"extras":{"targetNames":["m"]}}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,-0.25],"max":[0.125,0,0.5]}],)"
        R"("bufferViews":[{"buffer":1,"byteLength":36,"byteStride":12,"extensions":{"EXT_meshopt_compression":)"
        R"({"buffer":0,"byteLength":)" + std::to_string(a.size()) +
        R"(,"byteStride":12,"count":3,"mode":"ATTRIBUTES"}}},)"
        R"({"buffer":1,"byteOffset":36,"byteLength":36,"byteStride":12,"extensions":{"EXT_meshopt_compression":)"
        R"({"buffer":0,"byteOffset":)" + std::to_string(at) + R"(,"byteLength":)" + std::to_string(b.size()) +
        R"(,"byteStride":12,"count":3,"mode":"ATTRIBUTES","filter":"EXPONENTIAL"}}}],)"
        R"("buffers":[{"byteLength":)" + std::to_string(bin.size()) +
        R"(},{"byteLength":72,"extensions":{"EXT_meshopt_compression":{"fallback":true}}}]})";
    return host::PackGlb(json, bin);
}

// The quantised seed as a glTF JSON file, its buffer a data: URI.
inline std::vector<uint8_t> DataUriSeed() {
    std::string json, error;
    std::vector<uint8_t> bin;
    host::GlbAsGltf(QuantisedSeed(), "", json, bin, error);
    return std::vector<uint8_t>(json.begin(), json.end());
}

// The three, by name, for the tests that read them.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> FormSeeds() {
    return {{"quantised", QuantisedSeed()}, {"meshopt", MeshoptSeed()}, {"data-uri", DataUriSeed()}};
}

} // namespace gltfseeds
