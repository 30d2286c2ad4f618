// A studio's glTF object for the tests, made here as its JSON and binary
// chunk so that each test can see every member it checks: a mesh "Face" of
// one indexed primitive with normals, tangents and UVs, three targets with
// normal displacements ("Smile", "Blink", "Jaw"), default weights, a node
// with weights of its own, and animations of those weights (LINEAR and
// CUBICSPLINE); and the reading back of what morphhost wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gltf/gltf_build.h"

namespace gltftest {

using Json = nlohmann::json;

// A document being made: its JSON and its binary chunk.
struct Doc {
    Json json = {{"asset", {{"version", "2.0"}}}, {"accessors", Json::array()}, {"bufferViews", Json::array()}};
    std::vector<uint8_t> bin;

    // A float accessor of `type` ("SCALAR", "VEC3", ...) holding `values`;
    // with `bounds`, its min and max.
    int floats(const std::vector<float> &values, const char *type, bool bounds = false) {
        const int width = std::string(type) == "SCALAR" ? 1 : std::string(type) == "VEC2" ? 2 : std::string(type) == "VEC3" ? 3 : 4;
        Json a = {{"componentType", 5126}, {"type", type}, {"count", values.size() / std::size_t(width)},
                  {"bufferView", view(values.data(), values.size() * 4)}};
        if (bounds) {
            Json lo = Json::array(), hi = Json::array();
            for (int k = 0; k < width; ++k) {
                float l = values[std::size_t(k)], h = l;
                for (std::size_t i = std::size_t(k); i < values.size(); i += std::size_t(width)) {
                    l = std::min(l, values[i]);
                    h = std::max(h, values[i]);
                }
                lo.push_back(l);
                hi.push_back(h);
            }
            a["min"] = lo;
            a["max"] = hi;
        }
        json["accessors"].push_back(a);
        return int(json["accessors"].size() - 1);
    }
    int indices(const std::vector<uint16_t> &values) {
        json["accessors"].push_back({{"componentType", 5123}, {"type", "SCALAR"}, {"count", values.size()},
                                     {"bufferView", view(values.data(), values.size() * 2)}});
        return int(json["accessors"].size() - 1);
    }
    int view(const void *data, std::size_t size) {
        while (bin.size() % 4) bin.push_back(0);
        json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}});
        const uint8_t *p = static_cast<const uint8_t *>(data);
        bin.insert(bin.end(), p, p + size);
        return int(json["bufferViews"].size() - 1);
    }
    std::vector<uint8_t> glb() {
        json["buffers"] = Json::array({{{"byteLength", bin.size()}}});
        return host::PackGlb(json.dump(), bin, true);
    }
};

// The studio object described above; `nodeTranslation` and `nodeScale`
// place its node (none: no transform).
inline std::vector<uint8_t> StudioGlb(const std::vector<float> &nodeTranslation = {}, float nodeScale = 1.0f) {
    Doc d;
    // A bent quad: two triangles, a crease along the diagonal.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f};
    const std::vector<float> normals = {0, 0, 1, -0.3f, -0.3f, 0.9055385f, -0.3f, -0.3f, 0.9055385f, -0.4f, -0.4f, 0.8246211f};
    const std::vector<float> tangents = {1, 0, 0, 1, 0.9578263f, 0, 0.2873479f, 1, 1, 0, 0, 1, 0.8944272f, 0, 0.4472136f, -1};
    const std::vector<float> uvs = {0, 0, 1, 0, 0, 1, 1, 1};
    const int position = d.floats(positions, "VEC3", true);
    const int normal = d.floats(normals, "VEC3");
    const int tangent = d.floats(tangents, "VEC4");
    const int uv = d.floats(uvs, "VEC2");
    const int index = d.indices({0, 1, 2, 1, 3, 2});
    struct Target {
        std::vector<float> position, normal;
    };
    const Target targets[] = {
        {{0, 0.1f, 0, 0, 0.2f, 0, 0, 0, 0, 0, 0.3f, 0.1f}, {0, 0.1f, -0.01f, 0, 0.2f, -0.02f, 0, 0, 0, 0.1f, 0, -0.02f}},
        {{0, 0, -0.05f, 0, 0, 0, 0, 0, -0.1f, 0, 0, 0}, {0.05f, 0, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0}},
        {{0, -0.2f, 0, 0.1f, -0.2f, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    Json targetsJson = Json::array();
    for (const Target &t : targets) {
        Json entry = {{"POSITION", d.floats(t.position, "VEC3", true)}};
        if (!t.normal.empty()) entry["NORMAL"] = d.floats(t.normal, "VEC3");
        targetsJson.push_back(entry);
    }
    d.json["meshes"] = Json::array({{{"name", "Face"},
                                     {"primitives", Json::array({{{"attributes", {{"POSITION", position}, {"NORMAL", normal},
                                                                                   {"TANGENT", tangent}, {"TEXCOORD_0", uv}}},
                                                                  {"indices", index},
                                                                  {"targets", targetsJson}}})},
                                     {"weights", {0.25, 0.5, 0}},
                                     {"extras", {{"targetNames", {"Smile", "Blink", "Jaw"}}}}}});
    Json node = {{"mesh", 0}, {"name", "FaceNode"}, {"weights", {0.1, 0.2, 0.3}}};
    if (!nodeTranslation.empty()) node["translation"] = nodeTranslation;
    if (nodeScale != 1.0f) node["scale"] = {nodeScale, nodeScale, nodeScale};
    d.json["nodes"] = Json::array({node});
    d.json["scenes"] = Json::array({{{"nodes", {0}}}});
    d.json["scene"] = 0;
    // Three keys; LINEAR: one value a target a key; CUBICSPLINE: in-tangent,
    // value and out-tangent groups, one value a target each.
    const int times = d.floats({0, 0.5f, 1}, "SCALAR", true);
    std::vector<float> linear, cubic;
    for (int k = 0; k < 3; ++k) {
        for (int t = 0; t < 3; ++t) linear.push_back(float(k * 10 + t));
        for (int g = 0; g < 3; ++g)
            for (int t = 0; t < 3; ++t) cubic.push_back(float(100 * g + k * 10 + t));
    }
    const int linearOut = d.floats(linear, "SCALAR");
    const int cubicOut = d.floats(cubic, "SCALAR");
    d.json["animations"] = Json::array(
        {{{"name", "Talk"},
          {"samplers", Json::array({{{"input", times}, {"output", linearOut}, {"interpolation", "LINEAR"}}})},
          {"channels", Json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}})}},
         {{"name", "Smooth"},
          {"samplers", Json::array({{{"input", times}, {"output", cubicOut}, {"interpolation", "CUBICSPLINE"}}})},
          {"channels", Json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}})}}});
    return d.glb();
}

// A .glb read back: its JSON and binary chunk, and any float accessor's values.
struct Written {
    Json json;
    std::vector<uint8_t> bin;
    explicit Written(const std::vector<uint8_t> &glb) {
        std::string text;
        host::UnpackGlb(glb, text, bin);
        json = Json::parse(text);
    }
    std::vector<float> floats(int accessor) const {
        const Json &a = json["accessors"][std::size_t(accessor)];
        const std::string type = a["type"];
        const std::size_t width = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : 4;
        std::vector<float> out(a["count"].get<std::size_t>() * width, 0.0f);
        if (a.contains("bufferView")) {
            const Json &v = json["bufferViews"][a["bufferView"].get<std::size_t>()];
            const std::size_t stride = v.value("byteStride", width * 4);
            const std::size_t start = v.value("byteOffset", 0) + a.value("byteOffset", 0);
            for (std::size_t i = 0; i < out.size() / width; ++i) std::memcpy(&out[i * width], &bin[start + i * stride], width * 4);
        }
        if (a.contains("sparse")) {
            const Json &s = a["sparse"];
            const Json &iv = json["bufferViews"][s["indices"]["bufferView"].get<std::size_t>()];
            const Json &vv = json["bufferViews"][s["values"]["bufferView"].get<std::size_t>()];
            const int ct = s["indices"]["componentType"];
            const std::size_t size = ct == 5121 ? 1 : ct == 5123 ? 2 : 4;
            for (std::size_t k = 0; k < s["count"].get<std::size_t>(); ++k) {
                uint32_t index = 0;
                std::memcpy(&index, &bin[iv.value("byteOffset", 0) + s["indices"].value("byteOffset", 0) + k * size], size);
                std::memcpy(&out[index * width], &bin[vv.value("byteOffset", 0) + s["values"].value("byteOffset", 0) + k * width * 4],
                            width * 4);
            }
        }
        return out;
    }
    // The values of primitive 0's attribute (target -1) or of its target's.
    std::vector<float> attribute(int target, const char *name) const {
        const Json &p = json["meshes"][0]["primitives"][0];
        const Json &set = target < 0 ? p["attributes"] : p["targets"][std::size_t(target)];
        return set.contains(name) ? floats(set[name].get<int>()) : std::vector<float>();
    }
};

} // namespace gltftest
