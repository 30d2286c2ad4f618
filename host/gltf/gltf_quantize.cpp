// Accessor components to floats and back (see gltf_quantize.h).
#include "host/gltf/gltf_quantize.h"

#include <cmath>
#include <cstring>

namespace host {

// Converts accessor components between their stored little-endian bytes and floats, and decides
// which component types a POSITION may use. The functions share no state, but they all lean on
// this size table, where 0 means a type glTF does not have. PositionFormRefusal uses that 0 to
// reject a type, FloatToComponent uses the size as its number of bytes to write, and
// DecodeVec3Elements uses it to step between x, y and z as it calls ComponentToFloat.
std::size_t GltfComponentSize(int componentType) {
    switch (componentType) {
    case kGltfByte:
    case kGltfUnsignedByte: return 1;
    case kGltfShort:
    case kGltfUnsignedShort: return 2;
    case kGltfUnsignedInt:
    case kGltfFloat: return 4;
    default: return 0;
    }
}

// Bytes are joined one at a time, so `p` needs no alignment. Normalized signed types have one
// value too many on the negative side: -128 / 127 is about -1.008, and is clamped to -1. The flag
// has no effect on unsigned ints and floats.
float ComponentToFloat(const uint8_t *p, int componentType, bool normalized) {
    switch (componentType) {
    case kGltfByte: {
        const float c = float(int8_t(p[0]));
        return normalized ? std::fmax(c / 127.0f, -1.0f) : c;
    }
    case kGltfUnsignedByte: {
        const float c = float(p[0]);
        return normalized ? c / 255.0f : c;
    }
    case kGltfShort: {
        const float c = float(int16_t(uint16_t(p[0] | p[1] << 8)));
        return normalized ? std::fmax(c / 32767.0f, -1.0f) : c;
    }
    case kGltfUnsignedShort: {
        const float c = float(uint16_t(p[0] | p[1] << 8));
        return normalized ? c / 65535.0f : c;
    }
    case kGltfUnsignedInt:
        return float(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    case kGltfFloat: {
        float f;
        std::memcpy(&f, p, 4); // the format's floats are little-endian, as the builds' are
        return f;
    }
    default: return 0.0f;
    }
}

namespace {

// `value` rounded to the nearest integer (halves away from zero) in [lo, hi].
long RoundInto(double value, long lo, long hi) {
    // NaN is the one value unequal to itself. It would pass both comparisons below and reach the
    // cast to long, which is undefined for it.
    if (!(value == value)) return 0; // NaN
    const double r = std::round(value);
    // Clamping is done on the double, so infinities and huge values never reach the cast.
    return r < double(lo) ? lo : r > double(hi) ? hi : long(r);
}

} // namespace

// Returns false with `out` untouched for a form it cannot write. Normalized signed types stop at
// -127 or -32767, so that -1 and 1 are stored symmetrically. As a normalized byte, 0.5 becomes
// 63.5, rounds to 64 and reads back as about 0.504.
bool FloatToComponent(float value, int componentType, bool normalized, uint8_t *out) {
    long c = 0;
    switch (componentType) {
    case kGltfByte: c = RoundInto(normalized ? double(value) * 127.0 : value, normalized ? -127 : -128, 127); break;
    case kGltfUnsignedByte: c = RoundInto(normalized ? double(value) * 255.0 : value, 0, 255); break;
    case kGltfShort: c = RoundInto(normalized ? double(value) * 32767.0 : value, normalized ? -32767 : -32768, 32767); break;
    case kGltfUnsignedShort: c = RoundInto(normalized ? double(value) * 65535.0 : value, 0, 65535); break;
    case kGltfFloat:
        if (normalized) return false;
        std::memcpy(out, &value, 4);
        return true;
    default: return false; // unsigned int: no position or target form
    }
    // The conversion wraps negatives to two's complement, and the low bytes go out first: -2 as a
    // short is written FE FF.
    const uint32_t bits = uint32_t(c);
    for (std::size_t i = 0; i < GltfComponentSize(componentType); ++i) out[i] = uint8_t(bits >> (8 * i));
    return true;
}

// An empty result means the form is accepted. The order of the tests matters: plain floats return
// before the extension is asked about, and a morph target in unsigned shorts is refused even when
// KHR_mesh_quantization is declared.
std::string PositionFormRefusal(bool target, int componentType, bool normalized, bool quantization) {
    const char *what = target ? "a morph target's POSITION" : "POSITION";
    if (GltfComponentSize(componentType) == 0)
        return std::string("its component type ") + std::to_string(componentType) + " is no glTF component type";
    if (normalized && (componentType == kGltfFloat || componentType == kGltfUnsignedInt))
        return std::string("it is marked normalized, which its component type (") +
               (componentType == kGltfFloat ? "float" : "unsigned int") + ") cannot be";
    if (componentType == kGltfFloat) return std::string();
    if (componentType == kGltfUnsignedInt)
        return std::string(what) + " cannot be stored as unsigned ints";
    if (target && (componentType == kGltfUnsignedByte || componentType == kGltfUnsignedShort))
        return std::string(what) + " may be quantised to signed bytes or shorts only, not unsigned ones";
    if (!quantization)
        return std::string(what) +
               " is stored as integers, which only a file that declares KHR_mesh_quantization may do";
    return std::string();
}

// Writes 3 * count floats to `out`. `stride` must be the real distance in bytes between elements,
// since 0 is not taken to mean tightly packed and would read the first element each time.
void DecodeVec3Elements(const uint8_t *base, uint64_t count, uint64_t stride, int componentType, bool normalized,
                        float *out) {
    const std::size_t size = GltfComponentSize(componentType);
    // Tightly packed floats are already in the output's layout. The count test keeps memcpy from
    // being called with what may be null pointers for an empty accessor.
    if (componentType == kGltfFloat && stride == 12 && count > 0) {
        std::memcpy(out, base, std::size_t(count) * 12);
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        // With shorts at a stride of 8, element 2 starts at byte 16 and its y is at byte 18; the
        // two bytes after z are skipped as padding.
        const uint8_t *element = base + i * stride;
        for (std::size_t c = 0; c < 3; ++c) out[i * 3 + c] = ComponentToFloat(element + c * size, componentType, normalized);
    }
}

} // namespace host
