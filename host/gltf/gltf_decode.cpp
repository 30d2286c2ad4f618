// Decoding glTF accessors of float vectors from the binary chunk: dense or
// strided buffer views, sparse substitutions, and accessors without a view
// (all zero).
#include "host/gltf/gltf_source.h"

#include <cstring>

namespace host {

namespace {

constexpr int kFloat = 5126;

// The byte size of one index of a sparse accessor, or 0 for a type that is none.
std::size_t IndexSize(int componentType) {
    switch (componentType) {
    case 5121: return 1;
    case 5123: return 2;
    case 5125: return 4;
    default: return 0;
    }
}

uint32_t IndexAt(const uint8_t *p, std::size_t size) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The bytes [offset, offset + length) of buffer view `view` within the binary
// chunk, checked; null with `error` set when they are not all there.
const uint8_t *ViewBytes(const GltfJson &json, GltfBytes bin, int view, uint64_t offset,
                         uint64_t length, uint64_t *stride, std::string &error) {
    const GltfJson &views = Member(json, "bufferViews");
    if (view < 0 || std::size_t(view) >= views.size()) {
        error = "buffer view " + std::to_string(view) + " does not exist";
        return nullptr;
    }
    const GltfJson &v = views[std::size_t(view)];
    if (v.value("buffer", -1) != 0) {
        error = "buffer view " + std::to_string(view) + " lies outside the binary chunk (only buffer 0 is read)";
        return nullptr;
    }
    const uint64_t start = v.value("byteOffset", uint64_t(0)), size = v.value("byteLength", uint64_t(0));
    if (stride) *stride = v.value("byteStride", uint64_t(0));
    if (start > bin.size() || size > bin.size() - start || offset > size || length > size - offset) {
        error = "buffer view " + std::to_string(view) + " runs past the end of its data";
        return nullptr;
    }
    return bin.data() + start + offset;
}

// Accessor `accessor` of the document, or null with `error` set when there is none.
const GltfJson *AccessorAt(const GltfJson &json, int accessor, std::string &error) {
    const GltfJson &accessors = Member(json, "accessors");
    if (accessor < 0 || std::size_t(accessor) >= accessors.size()) {
        error = "accessor " + std::to_string(accessor) + " does not exist";
        return nullptr;
    }
    return &accessors[std::size_t(accessor)];
}

} // namespace

std::string UnnamedTargetName(std::size_t target) { return "(target " + std::to_string(target) + ")"; }

bool DecodeVec3Accessor(const GltfJson &json, GltfBytes bin, int accessor,
                        std::vector<float> &out, std::string &error) {
    const GltfJson *found = AccessorAt(json, accessor, error);
    if (!found) return false;
    const GltfJson &a = *found;
    const std::string where = "accessor " + std::to_string(accessor) + ": ";
    if (a.value("type", std::string()) != "VEC3" || a.value("componentType", 0) != kFloat ||
        a.value("normalized", false)) {
        error = where + "positions and morph targets that are not 3 floats (quantised, KHR_mesh_quantization) "
                        "are not read; export the file without quantisation";
        return false;
    }
    const uint64_t count = a.value("count", uint64_t(0));
    if (count > (uint64_t(1) << 32) / 3) {
        error = where + "too many elements";
        return false;
    }
    out.assign(std::size_t(count) * 3, 0.0f);
    if (a.contains("bufferView")) {
        uint64_t stride = 0;
        const uint64_t offset = a.value("byteOffset", uint64_t(0));
        const uint8_t *base = ViewBytes(json, bin, a["bufferView"].get<int>(), 0, 0, &stride, error);
        if (!base) {
            error = where + error;
            return false;
        }
        if (stride == 0) stride = 12;
        const uint8_t *check = count == 0 ? base
                                          : ViewBytes(json, bin, a["bufferView"].get<int>(), offset,
                                                      stride * (count - 1) + 12, nullptr, error);
        if (!check) {
            error = where + error;
            return false;
        }
        if (stride == 12 && count > 0) std::memcpy(out.data(), check, std::size_t(count) * 12);
        else
            for (uint64_t i = 0; i < count; ++i) std::memcpy(&out[std::size_t(i) * 3], check + i * stride, 12);
    }
    if (a.contains("sparse")) {
        const GltfJson &s = a["sparse"];
        const uint64_t n = s.value("count", uint64_t(0));
        const GltfJson &ix = Member(s, "indices"), &vx = Member(s, "values");
        const std::size_t isize = ix.is_object() && vx.is_object() ? IndexSize(ix.value("componentType", 0)) : 0;
        if (isize == 0 || n > count) {
            error = where + "sparse indices of a type or count that is not valid";
            return false;
        }
        const uint8_t *indices = ViewBytes(json, bin, ix.value("bufferView", -1), ix.value("byteOffset", uint64_t(0)),
                                           n * isize, nullptr, error);
        const uint8_t *values = indices ? ViewBytes(json, bin, vx.value("bufferView", -1),
                                                    vx.value("byteOffset", uint64_t(0)), n * 12, nullptr, error)
                                        : nullptr;
        if (!values) {
            error = where + "sparse: " + error;
            return false;
        }
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t index = IndexAt(indices + i * isize, isize);
            if (index >= count) {
                error = where + "sparse index " + std::to_string(index) + " is beyond its count";
                return false;
            }
            std::memcpy(&out[std::size_t(index) * 3], values + i * 12, 12);
        }
    }
    return true;
}

} // namespace host

namespace host {

bool DecodeIndexAccessor(const GltfJson &json, GltfBytes bin, int accessor, std::vector<uint32_t> &out,
                         std::string &error) {
    const GltfJson *found = AccessorAt(json, accessor, error);
    if (!found) return false;
    const GltfJson &a = *found;
    const std::string where = "accessor " + std::to_string(accessor) + ": ";
    const std::size_t size = IndexSize(a.value("componentType", 0));
    if (a.value("type", std::string()) != "SCALAR" || size == 0 || a.contains("sparse") ||
        !a.contains("bufferView") || !a["bufferView"].is_number_integer()) {
        error = where + "indices that are not unsigned integers in a buffer view";
        return false;
    }
    const uint64_t count = a.value("count", uint64_t(0));
    if (count > (uint64_t(1) << 31)) {
        error = where + "too many elements";
        return false;
    }
    uint64_t stride = 0;
    const uint8_t *base = ViewBytes(json, bin, a["bufferView"].get<int>(), 0, 0, &stride, error);
    if (!base) {
        error = where + error;
        return false;
    }
    if (stride == 0) stride = size;
    const uint8_t *p = count == 0 ? base
                                  : ViewBytes(json, bin, a["bufferView"].get<int>(), a.value("byteOffset", uint64_t(0)),
                                              stride * (count - 1) + size, nullptr, error);
    if (!p) {
        error = where + error;
        return false;
    }
    out.resize(std::size_t(count));
    for (uint64_t i = 0; i < count; ++i) out[std::size_t(i)] = IndexAt(p + i * stride, size);
    return true;
}

} // namespace host
