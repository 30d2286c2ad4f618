// Decoding glTF accessors from the buffers: vectors of 3 components (floats,
// or quantised integers read as the floats they stand for: dense or strided
// buffer views, meshopt-compressed ones as decoded, sparse substitutions, and
// accessors without a view: all zero) and indices. The model (gltf_model.cpp)
// has checked every range against its view; here the view must have bytes and
// the sparse indices must increase within the accessor's count.
#include <algorithm>
#include <cstring>

#include "host/gltf/gltf_quantize.h"
#include "host/gltf/gltf_source.h"

namespace host {

namespace {

// Puts the index together byte by byte, lowest first, so the data needs no alignment: the bytes 34
// 12 (hex) with size 2 give 0x1234.
uint32_t IndexAt(const uint8_t *p, std::size_t size) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The bytes of view `view` from `offset` on; null with `error` set when the
// view has none (it lies in a buffer without bytes).
const uint8_t *ViewBytes(const GltfSource &source, int view, uint64_t offset, std::string &error) {
    const uint8_t *bytes = source.viewBytes(view);
    if (!bytes) {
        error = "buffer view " + std::to_string(view) + " lies in a buffer that holds no bytes";
        return nullptr;
    }
    return bytes + offset; // in range: the model checked it against its buffer
}

} // namespace

uint64_t HashFloats(const float *values, std::size_t count) {
    // 64-bit words mixed one at a time (a multiply and a rotate each), then the tail.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(values);
    const std::size_t size = count * 12;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ (w * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        h = (h << 31) | (h >> 33);
    }
    for (; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

std::string UnnamedTargetName(std::size_t target) { return "(target " + std::to_string(target) + ")"; }

bool DecodeVec3(const GltfSource &source, int accessor, float *out, std::string &error) {
    const GltfAccessor &a = source.accessors[std::size_t(accessor)];
    const std::string where = "accessor " + std::to_string(accessor) + ": ";
    const std::size_t count = std::size_t(a.count);
    if (a.view >= 0) {
        const uint8_t *p = ViewBytes(source, a.view, a.offset, error);
        if (!p) {
            error = where + error;
            return false;
        }
        const uint64_t stride = source.views[std::size_t(a.view)].stride;
        DecodeVec3Elements(p, count, stride ? stride : a.elementSize, a.componentType, a.normalized, out);
    } else {
        std::fill(out, out + count * 3, 0.0f);
    }
    if (a.sparse) {
        const GltfSparse &s = a.parts;
        const uint8_t *indices = ViewBytes(source, s.indicesView, s.indicesOffset, error);
        const uint8_t *values = indices ? ViewBytes(source, s.valuesView, s.valuesOffset, error) : nullptr;
        if (!values) {
            error = where + "sparse: " + error;
            return false;
        }
        for (std::size_t i = 0; i < std::size_t(s.count); ++i) {
            const uint32_t index = IndexAt(indices + i * s.indexSize, s.indexSize);
            const uint32_t before = i ? IndexAt(indices + (i - 1) * s.indexSize, s.indexSize) : 0;
            if (index >= count || (i && index <= before)) {
                error = "accessors[" + std::to_string(accessor) + "].sparse.indices: index " + std::to_string(index) +
                        (index >= count ? " is beyond the accessor's count of " + std::to_string(count)
                                        : " does not follow " + std::to_string(before) +
                                              " (sparse indices must increase)");
                return false;
            }
            DecodeVec3Elements(values + i * a.elementSize, 1, a.elementSize, a.componentType, a.normalized,
                               out + std::size_t(index) * 3);
        }
    }
    return true;
}

bool DecodeVec3(const GltfSource &source, int accessor, std::vector<float> &out, std::string &error) {
    out.resize(std::size_t(source.accessors[std::size_t(accessor)].count) * 3);
    return DecodeVec3(source, accessor, out.data(), error);
}

bool SameAsAccessor(const GltfSource &source, int accessor, const float *values, std::vector<float> &scratch) {
    const GltfAccessor &a = source.accessors[std::size_t(accessor)];
    std::string error;
    // Compared where the file's float bytes stand; decoded for anything else.
    if (a.view < 0 || a.sparse || !a.isFloatVec3() || !source.viewBytes(a.view))
        return DecodeVec3(source, accessor, scratch, error) &&
               std::memcmp(scratch.data(), values, scratch.size() * sizeof(float)) == 0;
    const GltfView &v = source.views[std::size_t(a.view)];
    const uint8_t *p = source.viewBytes(a.view) + a.offset;
    if (v.stride == 0 || v.stride == 12) return std::memcmp(p, values, std::size_t(a.count) * 12) == 0;
    for (std::size_t i = 0; i < std::size_t(a.count); ++i)
        if (std::memcmp(p + i * v.stride, values + i * 3, 12) != 0) return false;
    return true;
}

bool DecodeIndices(const GltfSource &source, int accessor, std::vector<uint32_t> &out, std::string &error) {
    const GltfAccessor &a = source.accessors[std::size_t(accessor)];
    const std::string where = "accessor " + std::to_string(accessor) + ": ";
    const std::size_t size = std::size_t(a.elementSize);
    const bool unsignedInteger = a.componentType == 5121 || a.componentType == 5123 || a.componentType == 5125;
    if (a.type != "SCALAR" || !unsignedInteger || a.normalized || a.sparse || a.view < 0) {
        error = where + "indices that are not unsigned integers in a buffer view";
        return false;
    }
    const uint8_t *p = ViewBytes(source, a.view, a.offset, error);
    if (!p) {
        error = where + error;
        return false;
    }
    // The range, with the view's stride, was checked by the model.
    const uint64_t stride = source.views[std::size_t(a.view)].stride ? source.views[std::size_t(a.view)].stride : size;
    out.resize(std::size_t(a.count));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = IndexAt(p + i * stride, size);
    return true;
}

} // namespace host
