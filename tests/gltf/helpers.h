// Shared pieces of the glTF tests: editing a .glb's JSON and binary chunk,
// reading objects of either format, the LWO2 twin of a glTF object, comparing objects to the bit, and keeping each
// written .glb for the validator.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gltf/gltf_build.h"
#include "host/lwo2/lwo2_build.h"
#include "host/object_file.h"
#include "platform/map_types.h"

namespace gltftest {

using Json = nlohmann::json;

// The bytes with their JSON (and binary chunk) changed by `edit`.
inline std::vector<uint8_t> Edited(const std::vector<uint8_t> &glb,
                                   const std::function<void(Json &, std::vector<uint8_t> &)> &edit) {
    std::string text;
    std::vector<uint8_t> bin;
    EXPECT_TRUE(host::UnpackGlb(glb, text, bin));
    Json json = Json::parse(text);
    edit(json, bin);
    return host::PackGlb(json.dump(), bin);
}
inline std::vector<uint8_t> Edited(const std::vector<uint8_t> &glb, const std::function<void(Json &)> &edit) {
    return Edited(glb, [&](Json &json, std::vector<uint8_t> &) { edit(json); });
}

inline Json JsonOf(const std::vector<uint8_t> &glb) {
    std::string text;
    std::vector<uint8_t> bin;
    EXPECT_TRUE(host::UnpackGlb(glb, text, bin));
    return Json::parse(text);
}

inline host::ObjectFile Read(const std::vector<uint8_t> &bytes) {
    host::ObjectFile file;
    std::string error;
    EXPECT_TRUE(host::ReadObjectBytes(bytes, file, error)) << error;
    return file;
}

// The same layers, points and 'MORF' maps as an LWO2 file.
inline std::vector<uint8_t> Lwo2Twin(const host::Object &object) {
    host::Lwo2Builder b;
    b.tags({"Default"});
    for (const host::Layer &layer : object.layers) {
        const float pivot[3] = {0, 0, 0};
        b.layer(layer.number, layer.name, pivot, -1);
        b.points(&object.positions[std::size_t(layer.firstPoint) * 3], layer.pointCount);
        for (const host::VertexMap &map : object.maps) {
            std::vector<uint32_t> indices;
            std::vector<float> values;
            map.forEachValue(layer.firstPoint, std::size_t(layer.firstPoint) + layer.pointCount,
                             [&](std::size_t point, const float *v) {
                                 indices.push_back(uint32_t(point - layer.firstPoint));
                                 values.insert(values.end(), v, v + 3);
                             });
            if (!indices.empty()) b.vmap("MORF", 3, map.name, indices, values);
        }
    }
    return b.finish();
}

// A value of the point, null for none or for a zero displacement (which a
// glTF file cannot tell from none: the writer counts such values in its notes).
inline const float *NonZeroValue(const host::VertexMap &map, std::size_t point) {
    const float *v = map.valueAt(point);
    return v && (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) ? v : nullptr;
}

// Layers, positions and maps equal to the bit (maps by name, in any order;
// zero values taken for none).
inline void ExpectSameObject(const host::Object &a, const host::Object &b, const std::string &what) {
    ASSERT_EQ(a.layers.size(), b.layers.size()) << what;
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        EXPECT_EQ(a.layers[i].name, b.layers[i].name) << what;
        EXPECT_EQ(a.layers[i].pointCount, b.layers[i].pointCount) << what;
    }
    ASSERT_EQ(a.positions.size(), b.positions.size()) << what;
    EXPECT_EQ(std::memcmp(a.positions.data(), b.positions.data(), a.positions.size() * 4), 0) << what << ": positions";
    std::size_t mapsWithValues = 0;
    for (const host::VertexMap &map : a.maps) {
        const std::size_t n = map.countValues(0, a.pointCount());
        mapsWithValues += n > 0;
        const host::VertexMap *other = b.findMap(map.type, map.name);
        if (n == 0 && (!other || other->countValues(0, b.pointCount()) == 0)) continue;
        ASSERT_NE(other, nullptr) << what << ": map " << map.name;
        for (std::size_t p = 0; p < a.pointCount(); ++p) {
            const float *x = NonZeroValue(map, p), *y = NonZeroValue(*other, p);
            ASSERT_EQ(x == nullptr, y == nullptr) << what << ": map " << map.name << " point " << p;
            if (x) {
                EXPECT_EQ(std::memcmp(x, y, 12), 0) << what << ": map " << map.name << " point " << p;
            }
        }
    }
    std::size_t otherWithValues = 0;
    for (const host::VertexMap &map : b.maps) otherWithValues += map.countValues(0, b.pointCount()) > 0;
    EXPECT_EQ(mapsWithValues, otherWithValues) << what;
}

// Keeps a written .glb in the outputs folder under `name` for the validator.
void KeepOutput(const std::string &name, const std::vector<uint8_t> &bytes);

} // namespace gltftest
