// Vertex attributes and animation values of glTF primitives as floats (see
// gltf_attributes.h).
#include "host/gltf/gltf_attributes.h"

#include <cstring>

#include "host/gltf/gltf_quantize.h"

namespace host {

namespace {

// The bytes of `view` from `offset` on (decoded when compressed); null when
// its buffer holds no bytes. The model checked the range against the buffer.
const uint8_t *InBin(const GltfSource &source, int view, uint64_t offset) {
    const uint8_t *bytes = source.viewBytes(view);
    return bytes ? bytes + offset : nullptr;
}

} // namespace

int GltfTypeWidth(const std::string &type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    // Matrices of four columns (a skin's inverse bind matrices): four
    // components a column leave no padding between columns to skip.
    if (type == "MAT4") return 16;
    return 0;
}

bool DecodeFloats(const GltfSource &source, int accessor, std::vector<float> &out, int &width, std::string &error) {
    const GltfAccessor &a = source.accessors[std::size_t(accessor)];
    const std::string where = "accessor " + std::to_string(accessor) + ": ";
    width = GltfTypeWidth(a.type);
    const std::size_t size = GltfComponentSize(a.componentType);
    if (width == 0 || size == 0) {
        error = where + "its type " + a.type + " is not read as a vertex attribute";
        return false;
    }
    const std::size_t count = std::size_t(a.count), w = std::size_t(width);
    out.assign(count * w, 0.0f);
    if (a.view >= 0) {
        const uint8_t *p = InBin(source, a.view, a.offset);
        if (!p) {
            error = where + "its buffer view lies in a buffer without bytes";
            return false;
        }
        const uint64_t stride = source.views[std::size_t(a.view)].stride ? source.views[std::size_t(a.view)].stride
                                                                          : a.elementSize;
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t k = 0; k < w; ++k) out[i * w + k] = ComponentToFloat(p + i * stride + k * size, a.componentType, a.normalized);
    }
    if (a.sparse) {
        const GltfSparse &s = a.parts;
        const uint8_t *indices = InBin(source, s.indicesView, s.indicesOffset);
        const uint8_t *values = InBin(source, s.valuesView, s.valuesOffset);
        if (!indices || !values) {
            error = where + "its sparse part lies in a buffer without bytes";
            return false;
        }
        for (std::size_t i = 0; i < std::size_t(s.count); ++i) {
            // An index of 8, 16 or 32 bits (little-endian, as every build's machine is).
            uint32_t index = 0;
            std::memcpy(&index, indices + i * s.indexSize, s.indexSize);
            if (index >= count) {
                error = where + "sparse index " + std::to_string(index) + " is beyond its count of " + std::to_string(count);
                return false;
            }
            for (std::size_t k = 0; k < w; ++k)
                out[std::size_t(index) * w + k] = ComponentToFloat(values + (i * w + k) * size, a.componentType, a.normalized);
        }
    }
    return true;
}

int AttributeAccessor(const GltfJson &primitive, int target, const char *name) {
    const GltfJson &set = target < 0 ? Member(primitive, "attributes") : [&]() -> const GltfJson & {
        const GltfJson &targets = Member(primitive, "targets");
        static const GltfJson none;
        return targets.is_array() && std::size_t(target) < targets.size() ? targets[std::size_t(target)] : none;
    }();
    const GltfJson &index = Member(set, name);
    return index.is_number_integer() ? index.get<int>() : -1;
}

} // namespace host
