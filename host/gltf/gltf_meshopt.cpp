// Meshopt-compressed buffer views through the meshoptimizer library (see
// gltf_meshopt.h). Every argument is checked here before the library sees
// it: its own checks are assertions, which a release build leaves out.
#include "host/gltf/gltf_meshopt.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <meshoptimizer.h>

#include "host/gltf/gltf_quantize.h"

namespace host {

namespace {

// Turns meshopt-compressed bytes into plain element bytes and back, through the meshoptimizer
// library. Decoding and encoding begin alike: the layout is checked against the format's rules,
// then stride times count is computed without overflow, and that product fixes how many bytes a
// call produces or accepts. Decoding then matches the header byte to the mode, runs that mode's
// codec and undoes the filter in place. Encoding runs the other way, filter first and codec
// second. Failures are reported as false with a message phrased to follow the name of the
// offending view. Nothing is kept between calls.
struct Named {
    const char *name;
    int value;
};
// The rows stand in the order of the enumerators, because MeshoptModeName uses the enum value as
// the row number. A mode added to the enum needs its row at the same position here; kFilters below
// follows the same rule.
constexpr Named kModes[] = {{"ATTRIBUTES", int(MeshoptMode::Attributes)},
                            {"TRIANGLES", int(MeshoptMode::Triangles)},
                            {"INDICES", int(MeshoptMode::Indices)}};
constexpr Named kFilters[] = {{"NONE", int(MeshoptFilter::None)},
                              {"OCTAHEDRAL", int(MeshoptFilter::Octahedral)},
                              {"QUATERNION", int(MeshoptFilter::Quaternion)},
                              {"EXPONENTIAL", int(MeshoptFilter::Exponential)}};

// The table's length is deduced from the array argument, so one function serves both tables. The
// match is exact and case-sensitive: "triangles" is not found. On false, value is left as it was.
template <std::size_t N> bool Find(const Named (&table)[N], const std::string &word, int &value) {
    for (const Named &entry : table)
        if (word == entry.name) {
            value = entry.value;
            return true;
        }
    return false;
}

// TRIANGLES and INDICES share the rules on stride and filter, and both read their elements as
// integers when encoding.
bool IsIndexMode(MeshoptMode mode) { return mode != MeshoptMode::Attributes; }

// A signed normalised integer of `size` bytes (1 or 2) at `p` as a float in [-1, 1].
float Snorm(const uint8_t *p, std::size_t size) { return ComponentToFloat(p, size == 1 ? kGltfByte : kGltfShort, true); }

} // namespace

bool ParseMeshoptMode(const std::string &word, MeshoptMode &mode) {
    int value = 0;
    if (!Find(kModes, word, value)) return false;
    // Reached only for a word in the table, so the caller's mode keeps its old value when the word
    // is unknown. ParseMeshoptFilter behaves the same way.
    mode = MeshoptMode(value);
    return true;
}

bool ParseMeshoptFilter(const std::string &word, MeshoptFilter &filter) {
    int value = 0;
    if (!Find(kFilters, word, value)) return false;
    filter = MeshoptFilter(value);
    return true;
}

// The enum value is the row number, with no bounds check, so the argument must be one of the
// declared enumerators.
const char *MeshoptModeName(MeshoptMode mode) { return kModes[int(mode)].name; }
const char *MeshoptFilterName(MeshoptFilter filter) { return kFilters[int(filter)].name; }

bool CheckMeshoptLayout(const MeshoptLayout &layout, std::string &error) {
    const uint64_t stride = layout.byteStride;
    const std::string mode = MeshoptModeName(layout.mode), filter = MeshoptFilterName(layout.filter);
    // Zero needs its own test because 0 % 4 is 0: without it a stride of 0 would count as a
    // multiple of 4 and reach the vertex codec.
    if (layout.mode == MeshoptMode::Attributes && (stride == 0 || stride % 4 != 0 || stride > 256)) {
        error = "mode ATTRIBUTES needs a byteStride divisible by 4 and at most 256, not " + std::to_string(stride);
        return false;
    }
    if (IsIndexMode(layout.mode) && stride != 2 && stride != 4) {
        error = "mode " + mode + " needs a byteStride of 2 or 4, not " + std::to_string(stride);
        return false;
    }
    // Once this has passed, a filter other than None can only belong to ATTRIBUTES, so the stride
    // test further down need not look at the mode again.
    if (IsIndexMode(layout.mode) && layout.filter != MeshoptFilter::None) {
        error = "mode " + mode + " takes no filter, not " + filter;
        return false;
    }
    if (layout.mode == MeshoptMode::Triangles && layout.count % 3 != 0) {
        error = "mode TRIANGLES needs a count divisible by 3, not " + std::to_string(layout.count);
        return false;
    }
    // The chain picks one filter's rule. With a stride of 12, for example, OCTAHEDRAL and
    // QUATERNION give false while EXPONENTIAL gives true, since 12 is three 4-byte floats.
    const bool strideFits = layout.filter == MeshoptFilter::Octahedral    ? stride == 4 || stride == 8
                            : layout.filter == MeshoptFilter::Quaternion  ? stride == 8
                            : layout.filter == MeshoptFilter::Exponential ? stride % 4 == 0
                                                                          : true;
    if (!strideFits) {
        error = "filter " + filter + " does not fit elements of " + std::to_string(stride) + " bytes (" +
                (layout.filter == MeshoptFilter::Octahedral   ? "4 or 8"
                 : layout.filter == MeshoptFilter::Quaternion ? "8"
                                                              : "a multiple of 4") +
                ")";
        return false;
    }
    return true;
}

bool MeshoptDecodedSize(const MeshoptLayout &layout, uint64_t &size) {
    // Dividing avoids the overflow that multiplying first would cause. With a stride of 16 the
    // limit is 2^60 - 1, so a count of 2^60 is refused, where the product would have wrapped to 0.
    // A stride of 0 skips the division and gives a size of 0.
    if (layout.byteStride != 0 && layout.count > UINT64_MAX / layout.byteStride) return false;
    size = layout.byteStride * layout.count;
    return true;
}

bool DecodeMeshopt(const MeshoptLayout &layout, const uint8_t *data, std::size_t size, std::vector<uint8_t> &out,
                   std::string &error) {
    out.clear();
    uint64_t decoded = 0;
    if (!CheckMeshoptLayout(layout, error)) return false;
    // The second test matters where size_t is narrower than 64 bits: the casts to size_t below
    // would otherwise drop the high bits and allocate too little.
    if (!MeshoptDecodedSize(layout, decoded) || decoded > SIZE_MAX) {
        error = "its decoded size (byteStride " + std::to_string(layout.byteStride) + " times count " +
                std::to_string(layout.count) + ") is beyond any buffer";
        return false;
    }
    // The first byte says which codec wrote the data, and its version.
    const uint8_t header = layout.mode == MeshoptMode::Attributes  ? 0xA0
                           : layout.mode == MeshoptMode::Triangles ? 0xE0
                                                                   : 0xD0;
    // The high four bits name the codec and the low four its version, so 0xE1 passes as TRIANGLES
    // data of version 1. Size is tested first because empty input has no byte to read.
    if (size == 0 || (data[0] & 0xF0) != header) {
        char first[8];
        std::snprintf(first, sizeof first, "0x%02x", size ? data[0] : 0);
        error = std::string("its compressed data is not meshopt data of mode ") + MeshoptModeName(layout.mode) +
                (size ? std::string(" (it starts with the byte ") + first + ")" : std::string(" (it is empty)"));
        return false;
    }
    // The codecs write count times stride bytes straight into this buffer, so it must have its
    // full size before the call.
    out.assign(std::size_t(decoded), 0);
    const std::size_t count = std::size_t(layout.count), stride = std::size_t(layout.byteStride);
    int result = 0;
    switch (layout.mode) {
    case MeshoptMode::Attributes: result = meshopt_decodeVertexBuffer(out.data(), count, stride, data, size); break;
    case MeshoptMode::Triangles: result = meshopt_decodeIndexBuffer(out.data(), count, stride, data, size); break;
    case MeshoptMode::Indices: result = meshopt_decodeIndexSequence(out.data(), count, stride, data, size); break;
    }
    // Clearing drops whatever was written before the fault, which keeps the promise that out is
    // empty on failure. The library returns -1 for a codec version it does not know and other
    // negative values for damaged data or data of the wrong length.
    if (result != 0) {
        out.clear();
        error = result == -1 ? "its compressed data is of codec version " + std::to_string(data[0] & 0x0F) +
                                   ", which this build (meshoptimizer 0.18) does not decode"
                             : "its compressed data does not decode to " + std::to_string(count) + " elements of " +
                                   std::to_string(stride) + " bytes (cut short, or not meshopt data)";
        return false;
    }
    // There are no elements to unfilter, and the data pointer of an empty vector may be null.
    if (count == 0) return true;
    // The filters rewrite the elements in place at the same stride, so the size of out does not
    // change.
    switch (layout.filter) {
    case MeshoptFilter::None: break;
    case MeshoptFilter::Octahedral: meshopt_decodeFilterOct(out.data(), count, stride); break;
    case MeshoptFilter::Quaternion: meshopt_decodeFilterQuat(out.data(), count, stride); break;
    case MeshoptFilter::Exponential: meshopt_decodeFilterExp(out.data(), count, stride); break;
    }
    return true;
}

bool EncodeMeshopt(const MeshoptLayout &layout, const uint8_t *decoded, std::size_t size, std::vector<uint8_t> &out,
                   std::string &error) {
    out.clear();
    uint64_t expected = 0;
    if (!CheckMeshoptLayout(layout, error)) return false;
    // Equality is required, not just enough bytes: the code below reads count times stride bytes
    // from decoded, and the vertex branch copies size bytes.
    if (!MeshoptDecodedSize(layout, expected) || expected != size) {
        error = "the data to compress is " + std::to_string(size) + " bytes, not byteStride times count";
        return false;
    }
    const std::size_t count = std::size_t(layout.count), stride = std::size_t(layout.byteStride);
    if (IsIndexMode(layout.mode)) {
        std::vector<unsigned int> indices(count);
        unsigned int largest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t *p = decoded + i * stride;
            // Indices are assembled from little-endian bytes whatever the host's byte order: 0x34
            // 0x12 becomes 0x1234, or 4660. Reading byte by byte also means that decoded needs no
            // alignment.
            indices[i] = stride == 2 ? unsigned(p[0] | p[1] << 8)
                                     : unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
            if (indices[i] > largest) largest = indices[i];
        }
        if (largest == 0xFFFFFFFFu) {
            error = "an index of 4294967295 cannot be compressed";
            return false;
        }
        // The size bounds below want a vertex count, which is one more than the largest index:
        // indices 0, 2, 5 give 6. The largest 32-bit value was refused above, so the sum cannot
        // wrap even in a 32-bit size_t.
        const std::size_t vertices = std::size_t(largest) + 1;
        const bool triangles = layout.mode == MeshoptMode::Triangles;
        out.resize(triangles ? meshopt_encodeIndexBufferBound(count, vertices)
                             : meshopt_encodeIndexSequenceBound(count, vertices));
        const std::size_t n = triangles ? meshopt_encodeIndexBuffer(out.data(), out.size(), indices.data(), count)
                                        : meshopt_encodeIndexSequence(out.data(), out.size(), indices.data(), count);
        // The bound is a worst case; the encoder returns the bytes it really used, or 0 on
        // failure, which the empty test at the end picks up.
        out.resize(n);
    } else {
        // The filter's stored form of the decoded values, then the vertex codec.
        std::vector<uint8_t> filtered(decoded, decoded + size);
        if (layout.filter == MeshoptFilter::Exponential) {
            std::vector<float> values(size / 4);
            // Copying into a float vector avoids reading floats through a byte pointer that may be
            // misaligned.
            if (!values.empty()) std::memcpy(values.data(), decoded, size);
            for (float v : values)
                if (!std::isfinite(v)) {
                    error = "a value that is not finite cannot be stored with the EXPONENTIAL filter";
                    return false;
                }
            // Each float is passed as an element of its own, 4 bytes wide, so it gets its own
            // exponent. A layout of 10 elements with a stride of 16 is encoded as 40 single
            // values.
            if (!values.empty()) meshopt_encodeFilterExp(filtered.data(), values.size(), 4, 24, values.data());
        } else if (layout.filter != MeshoptFilter::None) {
            // Octahedral and quaternion data decode to 4 normalised integers per element.
            const std::size_t component = stride / 4;
            std::vector<float> values(count * 4);
            // component is 1 byte for a stride of 4 and 2 bytes for a stride of 8, so component i
            // starts at i times that size. The library's filter encoders take floats, four to an
            // element.
            for (std::size_t i = 0; i < count * 4; ++i) values[i] = Snorm(decoded + i * component, component);
            if (layout.filter == MeshoptFilter::Octahedral)
                meshopt_encodeFilterOct(filtered.data(), count, stride, int(component * 8), values.data());
            else
                meshopt_encodeFilterQuat(filtered.data(), count, stride, 16, values.data());
        }
        out.resize(meshopt_encodeVertexBufferBound(count, stride));
        out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), filtered.data(), count, stride));
    }
    if (out.empty()) {
        error = "the library could not compress the data";
        return false;
    }
    return true;
}

} // namespace host
