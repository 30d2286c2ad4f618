// Meshopt-compressed buffer views (EXT_meshopt_compression and its KHR_
// twin) over the meshoptimizer library: the layout an extension object gives
// (mode, filter, stride, count), checked by the extension's rules, decoded
// into the view's bytes, and encoded again in the same mode and filter. Pure
// functions: the caller finds the compressed bytes and checks their range,
// and holds the decoded size to its budget before asking for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class MeshoptMode { Attributes, Triangles, Indices };
enum class MeshoptFilter { None, Octahedral, Quaternion, Exponential };

// What an extension object says about its view's data.
struct MeshoptLayout {
    MeshoptMode mode = MeshoptMode::Attributes;
    MeshoptFilter filter = MeshoptFilter::None;
    uint64_t byteStride = 0; // bytes per element (per index for the index modes)
    uint64_t count = 0;      // elements (indices)
};

// The names the format uses ("ATTRIBUTES", "OCTAHEDRAL", ...); false for
// another word (`filter` "NONE" is also what an absent filter means).
bool ParseMeshoptMode(const std::string &word, MeshoptMode &mode);
bool ParseMeshoptFilter(const std::string &word, MeshoptFilter &filter);
const char *MeshoptModeName(MeshoptMode mode);
const char *MeshoptFilterName(MeshoptFilter filter);

// Checks the extension's rules: ATTRIBUTES a stride divisible by 4 and at
// most 256; TRIANGLES a count divisible by 3; the index modes a stride of 2
// or 4 and no filter; OCTAHEDRAL a stride of 4 or 8, QUATERNION 8,
// EXPONENTIAL a multiple of 4. False with `error` naming the rule broken.
bool CheckMeshoptLayout(const MeshoptLayout &layout, std::string &error);

// The decoded size, byteStride * count, or false when it does not fit in 64
// bits (a count that lies).
bool MeshoptDecodedSize(const MeshoptLayout &layout, uint64_t &size);

// Decodes `size` compressed bytes into `out` (exactly the decoded size) and
// undoes the filter. False, with `out` empty and `error` set, when the
// layout breaks a rule or the data does not decode to it (cut short, too
// long, another codec version).
bool DecodeMeshopt(const MeshoptLayout &layout, const uint8_t *data, std::size_t size, std::vector<uint8_t> &out,
                   std::string &error);

// Encodes decoded bytes (the decoded size of the layout) again in the
// layout's mode and filter into `out`. The filters are lossy: OCTAHEDRAL
// and QUATERNION at the full precision of their stride (8 bits for a stride
// of 4, 16 for 8), EXPONENTIAL per component with a 24-bit mantissa (each
// float keeps 23 bits of its own), so values change the least they can.
// False with `error` set for a layout that breaks a rule, bytes of another
// size, or indices the index codec cannot take.
bool EncodeMeshopt(const MeshoptLayout &layout, const uint8_t *decoded, std::size_t size, std::vector<uint8_t> &out,
                   std::string &error);

} // namespace host
