// The components of glTF accessors as the floats they stand for: float,
// plain and normalised 8- and 16-bit integers (KHR_mesh_quantization), the
// forms a POSITION or a morph target's POSITION may take, and the reverse
// conversion for making quantised files. Pure functions: callers check every
// range before they hand bytes over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// glTF's component types.
enum GltfComponentType : int {
    kGltfByte = 5120,
    kGltfUnsignedByte = 5121,
    kGltfShort = 5122,
    kGltfUnsignedShort = 5123,
    kGltfUnsignedInt = 5125,
    kGltfFloat = 5126,
};

// The byte size of one component; 0 for a type that is none.
std::size_t GltfComponentSize(int componentType);

// The float one stored component stands for: a normalised integer by the
// rule of the format (byte max(c/127, -1), ubyte c/255, short max(c/32767,
// -1), ushort c/65535), a plain integer as its value, a float as it is.
// `p` holds the component's bytes (little-endian).
float ComponentToFloat(const uint8_t *p, int componentType, bool normalized);

// The stored form of `value`: rounded to the nearest integer of the type
// (after scaling, when normalised) and clamped to its range; a float as it
// is. Writes GltfComponentSize(componentType) bytes; false for a type that
// is none, or a normalised float or unsigned int.
bool FloatToComponent(float value, int componentType, bool normalized, uint8_t *out);

// Why a POSITION accessor (`target`: a morph target's) of this component type
// and normalised flag cannot be read, in words for the user; empty when it
// can. `quantization`: the file declares KHR_mesh_quantization. A flag that
// disagrees with its type (a normalised float or unsigned int) is refused
// whatever the file declares.
std::string PositionFormRefusal(bool target, int componentType, bool normalized, bool quantization);

// Decodes `count` elements of 3 components each, the first at `base` and
// each next `stride` bytes on, into `out` (3 floats per element). The caller
// has checked that every byte is there: stride * (count - 1) + 3 * size.
void DecodeVec3Elements(const uint8_t *base, uint64_t count, uint64_t stride, int componentType, bool normalized,
                        float *out);

} // namespace host
