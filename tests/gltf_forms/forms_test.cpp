// The pieces of the glTF reader and writer that stand on their own: quantised
// components to floats and back, meshopt-compressed views decoded and encoded
// again, and the buffer URIs of .gltf files resolved by the safe rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/gltf/gltf_meshopt.h"
#include "host/gltf/gltf_quantize.h"
#include "host/gltf/gltf_uri.h"
#include "host/output_file.h"

namespace {

namespace fs = std::filesystem;
using namespace host;

// ---- quantised components

std::vector<uint8_t> Bytes(long value, std::size_t size) {
    // Lowest byte first, as glTF stores its components. The cast to uint64_t wraps a negative
    // value to two's complement, so the shift is defined and the sign bits fill the upper bytes:
    // -5 in two bytes gives FB FF, and -128 in one byte gives 80.
    std::vector<uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = uint8_t(uint64_t(value) >> (8 * i));
    return out;
}

// Each row goes through Bytes and is compared for exact equality, not nearness. The expected
// fractions are written as one float division by 127 or 32767, so a reader that reaches the value
// by another calculation can miss by the last bit and fail here.
TEST(Quantize, ComponentsReadAsTheFloatsTheyStandFor) {
    struct Case {
        int type;
        bool normalized;
        // A long holds both the negative signed values and 65535, so one table serves all the
        // component types.
        long stored;
        float expected;
    } cases[] = {
        {kGltfByte, true, 127, 1.0f},          {kGltfByte, true, -127, -1.0f},
        {kGltfByte, true, -128, -1.0f},        {kGltfByte, true, 64, 64.0f / 127.0f},
        {kGltfByte, false, -128, -128.0f},     {kGltfUnsignedByte, true, 255, 1.0f},
        {kGltfUnsignedByte, true, 0, 0.0f},    {kGltfUnsignedByte, false, 200, 200.0f},
        {kGltfShort, true, 32767, 1.0f},       {kGltfShort, true, -32768, -1.0f},
        {kGltfShort, true, -16384, -16384.0f / 32767.0f},
        {kGltfShort, false, -5, -5.0f},        {kGltfUnsignedShort, true, 65535, 1.0f},
        {kGltfUnsignedShort, false, 65535, 65535.0f},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> stored = Bytes(c.stored, GltfComponentSize(c.type));
        EXPECT_EQ(ComponentToFloat(stored.data(), c.type, c.normalized), c.expected)
            << c.type << (c.normalized ? " normalized " : " ") << c.stored;
    }
    // -0.3125 is -5/16, exact in binary, and a float component is expected back unchanged.
    const float f = -0.3125f;
    uint8_t bytes[4];
    std::memcpy(bytes, &f, 4);
    EXPECT_EQ(ComponentToFloat(bytes, kGltfFloat, false), f);
}

// Every stored integer reads as a float that stores back as the same
// integer (-128 and -32768 normalised mean -1, which stores as -127, -32767).
TEST(Quantize, EveryIntegerSurvivesTheRoundTrip) {
    // Runs through all 256 or 65536 values of each type, both normalized and plain, so a rounding
    // error at a single integer cannot slip between samples.
    for (int type : {kGltfByte, kGltfUnsignedByte, kGltfShort, kGltfUnsignedShort})
        for (bool normalized : {true, false}) {
            const std::size_t size = GltfComponentSize(type);
            const bool isSigned = type == kGltfByte || type == kGltfShort;
            // The range follows from the component size. One byte gives -128 to 127 signed and 0
            // to 255 unsigned; two bytes give -32768 to 32767 and 0 to 65535.
            const long lo = isSigned ? -(1L << (size * 8 - 1)) : 0, hi = isSigned ? (1L << (size * 8 - 1)) - 1 : (1L << (size * 8)) - 1;
            // Mismatches are counted and checked once after the loop, so a broken conversion
            // reports one number for the type instead of up to 65536 failures.
            int wrong = 0;
            for (long c = lo; c <= hi; ++c) {
                const std::vector<uint8_t> stored = Bytes(c, size);
                uint8_t back[4] = {0, 0, 0, 0};
                ASSERT_TRUE(FloatToComponent(ComponentToFloat(stored.data(), type, normalized), type, normalized, back));
                // Only the lowest signed value moves up by one, and only when normalized. Without
                // the isSigned condition, the 0 of the unsigned types would be expected back as 1.
                const long expected = normalized && c == lo && isSigned ? lo + 1 : c;
                // Compares just the bytes the component type has; back is four bytes long for any
                // type, and its tail is not looked at.
                wrong += std::memcmp(back, Bytes(expected, size).data(), size) != 0;
            }
            EXPECT_EQ(wrong, 0) << type << (normalized ? " normalized" : "");
        }
    uint8_t out[4];
    EXPECT_TRUE(FloatToComponent(2.0f, kGltfByte, true, out));
    EXPECT_EQ(int8_t(out[0]), 127); // clamped
    EXPECT_TRUE(FloatToComponent(-70000.0f, kGltfShort, false, out));
    // Puts the two stored bytes together again, low byte first. The clamped result is 00 80, which
    // makes 0x8000 and so -32768 as an int16_t.
    EXPECT_EQ(int16_t(out[0] | out[1] << 8), -32768);
    // Floats and unsigned ints are not forms this function stores to, so it reports false instead
    // of writing a guess.
    EXPECT_FALSE(FloatToComponent(0.5f, kGltfFloat, true, out));
    EXPECT_FALSE(FloatToComponent(0.5f, kGltfUnsignedInt, false, out));
}

// An empty string from PositionFormRefusal means the form is allowed; otherwise the string is the
// reason. The same unsigned types that pass for a base position are refused for a target, which
// has to be signed, and normalized is refused for floats and unsigned ints even when the extension
// is declared.
TEST(Quantize, PositionFormsAllowedAndRefused) {
    struct Case {
        bool target;
        int type;
        bool normalized;
        // Whether KHR_mesh_quantization is declared. Plain floats pass without it, while the
        // undeclared short is refused with a reason that names it.
        bool declared;
        const char *refusal; // a word of the reason; null: allowed
    } cases[] = {
        {false, kGltfFloat, false, false, nullptr},
        {true, kGltfFloat, false, false, nullptr},
        {false, kGltfUnsignedShort, true, true, nullptr},
        {false, kGltfUnsignedByte, false, true, nullptr},
        {true, kGltfShort, true, true, nullptr},
        {true, kGltfByte, false, true, nullptr},
        {false, kGltfShort, false, false, "KHR_mesh_quantization"},
        {true, kGltfUnsignedShort, true, true, "signed"},
        {true, kGltfUnsignedByte, false, true, "signed"},
        {false, kGltfFloat, true, true, "normalized"},
        {false, kGltfUnsignedInt, true, true, "normalized"},
        {false, kGltfUnsignedInt, false, true, "unsigned ints"},
        {false, 5124, false, true, "no glTF component type"},
    };
    for (const Case &c : cases) {
        const std::string reason = PositionFormRefusal(c.target, c.type, c.normalized, c.declared);
        if (!c.refusal) EXPECT_EQ(reason, "") << c.type;
        else EXPECT_NE(reason.find(c.refusal), std::string::npos) << c.type << ": " << reason;
    }
}

TEST(Quantize, StridedElementsDecode) {
    // Two normalised short VEC3 elements with a stride of 8 (2 bytes of padding each).
    std::vector<uint8_t> bytes;
    // Every fourth value, 0xABCD, is padding. The second element therefore starts at byte 8 with
    // 16384; a decoder that ignored the stride would start it at byte 6 and return the padding as
    // its x.
    for (long c : {32767L, -32767L, 0L, 0xABCDL, 16384L, -16384L, 1L, 0xABCDL}) {
        const std::vector<uint8_t> b = Bytes(c, 2);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    float out[6];
    // Two elements, 8 bytes apart in the source, come out as six floats with no gaps between them.
    DecodeVec3Elements(bytes.data(), 2, 8, kGltfShort, true, out);
    const float expected[6] = {1.0f, -1.0f, 0.0f, 16384.0f / 32767.0f, -16384.0f / 32767.0f, 1.0f / 32767.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// ---- meshopt

std::vector<uint8_t> Encoded(const MeshoptLayout &layout, const std::vector<uint8_t> &decoded) {
    // Failures are recorded with EXPECT because gtest's ASSERT macros return without a value and
    // so cannot be used in a function that returns one. After a failure the test goes on with
    // whatever is in out, so callers that index into the result check its size first.
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(EncodeMeshopt(layout, decoded.data(), decoded.size(), out, error)) << error;
    return out;
}

// The counterpart of Encoded, with the same handling of failures. The layout must be the one the
// data was encoded with, since mode, filter, element size and count are passed in beside the
// bytes.
std::vector<uint8_t> Decoded(const MeshoptLayout &layout, const std::vector<uint8_t> &compressed) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(DecodeMeshopt(layout, compressed.data(), compressed.size(), out, error)) << error;
    return out;
}

template <typename T> std::vector<uint8_t> AsBytes(const std::vector<T> &values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    // data() of an empty vector may be null, and memcpy requires valid pointers even when it
    // copies nothing.
    if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

TEST(Meshopt, LosslessModesComeBackByteForByte) {
    // The standard fixes the sequence of mt19937 for a given seed, so the same positions are
    // tested on every platform and a failure can be repeated.
    std::mt19937 random(7);
    std::vector<float> positions(300 * 3);
    // Steps of a hundredth from -10 to 9.99: a remainder of 1999 gives 19.99 - 10 = 9.99.
    for (float &v : positions) v = float(random() % 2000) / 100.0f - 10.0f;
    const MeshoptLayout attributes{MeshoptMode::Attributes, MeshoptFilter::None, 12, 300};
    const std::vector<uint8_t> compressed = Encoded(attributes, AsBytes(positions));
    // The 900 floats take 3600 bytes, and the encoded form has to be smaller than that. An encoder
    // that merely copied its input would pass the comparison below but not this one.
    EXPECT_LT(compressed.size(), positions.size() * 4);
    EXPECT_EQ(Decoded(attributes, compressed), AsBytes(positions));

    // Triangles that share an edge with the one before: 0 1 2, then 1 2 3, up to 297 298 299. That
    // is 298 triangles or 894 indices, and the layout's count is the number of indices, not of
    // triangles.
    std::vector<uint16_t> triangles;
    for (uint16_t i = 0; i + 2 < 300; ++i) triangles.insert(triangles.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    // The triangle codec may start a triangle at another corner (its winding kept).
    const MeshoptLayout tri{MeshoptMode::Triangles, MeshoptFilter::None, 2, triangles.size()};
    const std::vector<uint8_t> again = Decoded(tri, Encoded(tri, AsBytes(triangles)));
    // Stops the test here if the size is wrong, because the loop below reads six bytes for each of
    // the original triangles.
    ASSERT_EQ(again.size(), triangles.size() * 2);
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        uint16_t corner[3];
        std::memcpy(corner, &again[t * 2], 6);
        bool same = false;
        // Tries the three rotations of the decoded corners. Triangle 4 5 6 returned as 5 6 4
        // matches at r = 2, while 6 5 4 matches at none, because its winding is reversed.
        for (int r = 0; r < 3; ++r)
            same = same || (corner[r] == triangles[t] && corner[(r + 1) % 3] == triangles[t + 1] &&
                            corner[(r + 2) % 3] == triangles[t + 2]);
        EXPECT_TRUE(same) << "triangle " << t / 3;
    }

    // Seven values, so not a whole number of triangles, with a repeat and a jump to 100000 that
    // needs four bytes. This mode has to keep the exact order, hence the plain comparison.
    std::vector<uint32_t> sequence = {5, 3, 100000, 0, 7, 7, 1};
    const MeshoptLayout indices{MeshoptMode::Indices, MeshoptFilter::None, 4, sequence.size()};
    EXPECT_EQ(Decoded(indices, Encoded(indices, AsBytes(sequence))), AsBytes(sequence));
}

TEST(Meshopt, FiltersComeBackWithinTheirPrecision) {
    // Exponential: each float keeps 23 bits of its own.
    const std::vector<float> deltas = {0.5f, -1e-6f, 123.456f, 0.0f, -0.001f, 3e10f, 1e-30f, -7.25f, 2.0f};
    const MeshoptLayout exp{MeshoptMode::Attributes, MeshoptFilter::Exponential, 12, 3};
    const std::vector<uint8_t> back = Decoded(exp, Encoded(exp, AsBytes(deltas)));
    ASSERT_EQ(back.size(), deltas.size() * 4);
    for (std::size_t i = 0; i < deltas.size(); ++i) {
        float v;
        std::memcpy(&v, &back[i * 4], 4);
        // The allowed error is relative, a little over 2^-22 of the value: about 1.8e-6 for -7.25
        // but 7500 for 3e10. For 0.0 it is zero, so that float has to come back exactly.
        EXPECT_NEAR(v, deltas[i], std::fabs(deltas[i]) * 2.5e-7) << i;
    }

    // Octahedral (16-bit) and quaternion: unit vectors as normalised shorts.
    auto snorm = [](float v) { return int16_t(std::lround(v * 32767.0f)); };
    const float s = 1.0f / std::sqrt(3.0f);
    // Three elements of four shorts: a unit normal in the first three, then a fourth component of
    // 1, 0 and -1. That one is compared as well, so a filter that lost it would fail.
    const std::vector<int16_t> normals = {0, 0, snorm(1), snorm(1), snorm(s), snorm(-s), snorm(s), 0,
                                          snorm(-1), 0, 0, snorm(-1)};
    for (MeshoptFilter filter : {MeshoptFilter::Octahedral, MeshoptFilter::Quaternion}) {
        const MeshoptLayout layout{MeshoptMode::Attributes, filter, 8, 3};
        std::vector<uint8_t> decoded = AsBytes(normals);
        // The normals above cannot serve here, since their four components together do not all
        // have length one; (0, 0, 1, 1), for example, is too long for a unit quaternion.
        if (filter == MeshoptFilter::Quaternion) // unit quaternions: x, y, z, w
            decoded = AsBytes(std::vector<int16_t>{0, 0, 0, snorm(1), snorm(0.5f), snorm(0.5f), snorm(0.5f), snorm(0.5f),
                                                   snorm(-s), 0, snorm(s), snorm(s)});
        const std::vector<uint8_t> again = Decoded(layout, Encoded(layout, decoded));
        ASSERT_EQ(again.size(), decoded.size());
        for (std::size_t e = 0; e < 3; ++e) {
            int16_t a[4], b[4];
            std::memcpy(a, &decoded[e * 8], 8);
            std::memcpy(b, &again[e * 8], 8);
            // A quaternion may come back negated (the same rotation).
            long dot = 0;
            // A negative dot product shows that the quaternion came back negated, and the
            // comparison then uses the negated original. For normals the sign stays 1, because a
            // flipped normal is a different direction and has to fail.
            for (int c = 0; c < 4; ++c) dot += long(a[c]) * b[c];
            const int sign = filter == MeshoptFilter::Quaternion && dot < 0 ? -1 : 1;
            // 8 steps out of 32767 is an error of about 0.00024 for each component.
            for (int c = 0; c < 4; ++c)
                EXPECT_LE(std::abs(sign * a[c] - b[c]), 8) << MeshoptFilterName(filter) << " " << e << "." << c;
        }
    }
}

// The rows sit on both sides of each limit: 256 is the largest element size allowed, and 260 is
// divisible by 4 but too large. Zero would pass a bare remainder test, so it needs a check of its
// own, which answers with the same wording about 4.
TEST(Meshopt, LayoutRules) {
    struct Case {
        MeshoptLayout layout;
        const char *refusal; // null: allowed
    } cases[] = {
        {{MeshoptMode::Attributes, MeshoptFilter::None, 12, 5}, nullptr},
        {{MeshoptMode::Attributes, MeshoptFilter::None, 256, 1}, nullptr},
        {{MeshoptMode::Attributes, MeshoptFilter::None, 6, 5}, "divisible by 4"},
        {{MeshoptMode::Attributes, MeshoptFilter::None, 260, 5}, "at most 256"},
        {{MeshoptMode::Attributes, MeshoptFilter::None, 0, 5}, "divisible by 4"},
        {{MeshoptMode::Triangles, MeshoptFilter::None, 2, 6}, nullptr},
        {{MeshoptMode::Triangles, MeshoptFilter::None, 2, 7}, "divisible by 3"},
        {{MeshoptMode::Indices, MeshoptFilter::None, 8, 6}, "2 or 4"},
        {{MeshoptMode::Indices, MeshoptFilter::Exponential, 4, 6}, "no filter"},
        {{MeshoptMode::Attributes, MeshoptFilter::Octahedral, 4, 6}, nullptr},
        {{MeshoptMode::Attributes, MeshoptFilter::Octahedral, 12, 6}, "OCTAHEDRAL"},
        {{MeshoptMode::Attributes, MeshoptFilter::Quaternion, 4, 6}, "QUATERNION"},
        {{MeshoptMode::Attributes, MeshoptFilter::Exponential, 20, 6}, nullptr},
    };
    for (const Case &c : cases) {
        std::string error;
        const bool ok = CheckMeshoptLayout(c.layout, error);
        if (!c.refusal) EXPECT_TRUE(ok) << error;
        else EXPECT_TRUE(!ok && error.find(c.refusal) != std::string::npos) << error;
    }
    MeshoptMode mode;
    MeshoptFilter filter;
    // mode and filter start without a value, so each is read only after && has confirmed that the
    // parse succeeded.
    EXPECT_TRUE(ParseMeshoptMode("TRIANGLES", mode) && mode == MeshoptMode::Triangles);
    EXPECT_TRUE(ParseMeshoptFilter("EXPONENTIAL", filter) && filter == MeshoptFilter::Exponential);
    // Names are matched in their exact case, and an unknown filter name is an error rather than a
    // fallback to no filter.
    EXPECT_FALSE(ParseMeshoptMode("attributes", mode));
    EXPECT_FALSE(ParseMeshoptFilter("COLOR", filter));
}

TEST(Meshopt, HostileDataIsRefused) {
    std::vector<float> positions(60 * 3);
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = float(i % 17) * 0.25f;
    const MeshoptLayout layout{MeshoptMode::Attributes, MeshoptFilter::None, 12, 60};
    const std::vector<uint8_t> good = Encoded(layout, AsBytes(positions));
    std::vector<uint8_t> out;
    std::string error;

    // Cut short, and a count that says more than the data holds.
    EXPECT_FALSE(DecodeMeshopt(layout, good.data(), good.size() / 2, out, error));
    // A failed decode leaves no partial output behind for a caller to take for a result.
    EXPECT_TRUE(out.empty());
    MeshoptLayout lying = layout;
    lying.count = 600;
    EXPECT_FALSE(DecodeMeshopt(lying, good.data(), good.size(), out, error));
    // This count times 12 bytes does not fit in 64 bits. The size has to be checked before it is
    // multiplied out or allocated, and the reason shows that it was this check that refused it.
    lying.count = UINT64_MAX / 2;
    EXPECT_FALSE(DecodeMeshopt(lying, good.data(), good.size(), out, error));
    EXPECT_NE(error.find("beyond any buffer"), std::string::npos) << error;
    // Not meshopt data, and another codec version.
    std::vector<uint8_t> other = good;
    // Only the first byte is changed and the rest stays as encoded, so the two refusals below come
    // from the header alone.
    other[0] = 0x10;
    EXPECT_FALSE(DecodeMeshopt(layout, other.data(), other.size(), out, error));
    other[0] = 0xA1;
    EXPECT_FALSE(DecodeMeshopt(layout, other.data(), other.size(), out, error));
    EXPECT_NE(error.find("codec version"), std::string::npos) << error;
    // A filter on the wrong element size is refused before decoding.
    const MeshoptLayout quat{MeshoptMode::Attributes, MeshoptFilter::Quaternion, 12, 60};
    EXPECT_FALSE(DecodeMeshopt(quat, good.data(), good.size(), out, error));
    EXPECT_NE(error.find("QUATERNION"), std::string::npos) << error;
    // Indices past what the data holds.
    const MeshoptLayout tri{MeshoptMode::Triangles, MeshoptFilter::None, 4, 3000};
    EXPECT_FALSE(DecodeMeshopt(tri, good.data(), good.size(), out, error));
    // Encoding bytes of another size, and a value the exponential filter cannot hold.
    EXPECT_FALSE(EncodeMeshopt(layout, good.data(), good.size(), out, error));
    // One infinite component is enough to refuse the whole encoding, though the other two are
    // ordinary values.
    const std::vector<float> infinite = {1.0f, INFINITY, 0.0f};
    const MeshoptLayout exp{MeshoptMode::Attributes, MeshoptFilter::Exponential, 12, 1};
    EXPECT_FALSE(EncodeMeshopt(exp, AsBytes(infinite).data(), 12, out, error));
}

// ---- buffer URIs

TEST(BufferUris, WhatIsAcceptedAndWhatRefused) {
    // The escaped rows show that percent escapes are decoded before the path is judged: %2e%2e
    // climbs out like two plain dots, and a%3Ab is refused for its colon. A colon before the first
    // slash marks a scheme, or a drive letter when a single letter precedes it; after a slash it
    // is refused as a character. Even sub/.., which would end at the folder itself, counts as
    // climbing out.
    struct Case {
        const char *uri;
        const char *relative; // accepted as this file; "data" a data: URI; null refused
        const char *reason;   // a word of the refusal
    } cases[] = {
        {"a.bin", "a.bin", nullptr},
        {"sub/a%20b.bin", "sub/a b.bin", nullptr},
        {"./a.bin", nullptr, "'.'"},
        {"data:application/octet-stream;base64,AAAA", "data", nullptr},
        {"DATA:;base64,", "data", nullptr},
        {"/etc/passwd", nullptr, "absolute"},
        {"//server/share/a.bin", nullptr, "absolute"},
        {"C:/x.bin", nullptr, "drive letter"},
        {"c:x.bin", nullptr, "drive letter"},
        {"file:///etc/passwd", nullptr, "scheme 'file'"},
        {"http://example.invalid/a.bin", nullptr, "scheme 'http'"},
        {"../a.bin", nullptr, "climbs out"},
        {"sub/../../a.bin", nullptr, "climbs out"},
        {"sub/..", nullptr, "climbs out"},
        {"%2e%2e/a.bin", nullptr, "climbs out"},
        {"sub%2F..%2F..%2Fa.bin", nullptr, "climbs out"},
        {"..\\a.bin", nullptr, "'\\'"},
        {"a.bin:stream", nullptr, "scheme 'a.bin'"},
        {"sub/a.bin:stream", nullptr, "':'"},
        {"a%3Ab", nullptr, "':'"},
        {"a%00b.bin", nullptr, "control character"},
        {"a.bin?x=1", nullptr, "query"},
        {"sub//a.bin", nullptr, "empty"},
        {"sub/", nullptr, "empty"},
        {"", nullptr, "empty"},
        {"a%zz.bin", nullptr, "'%'"},
        {"a%4", nullptr, "'%'"},
    };
    // A row without relative must give a reason, since the search below would otherwise be handed
    // a null pointer.
    for (const Case &c : cases) {
        BufferUri uri;
        std::string error;
        const bool ok = CheckBufferUri(c.uri, uri, error);
        if (c.relative) {
            EXPECT_TRUE(ok) << c.uri << ": " << error;
            // The word data is a marker in this table, so a row cannot expect a plain file of that
            // name.
            if (std::string(c.relative) == "data") EXPECT_TRUE(uri.data) << c.uri;
            else EXPECT_EQ(uri.relative, c.relative);
        } else {
            EXPECT_FALSE(ok) << c.uri;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.uri << ": " << error;
        }
    }
}

TEST(BufferUris, DataUrisDecodeToTheirByteLength) {
    std::vector<uint8_t> bytes;
    // bytes holds n bytes in each round, from none to six, so every base64 ending occurs: no
    // padding, one = and two.
    for (int n = 0; n < 7; ++n) {
        const std::string uri = EncodeDataUri(bytes.data(), bytes.size());
        std::vector<uint8_t> out;
        std::string error;
        ASSERT_TRUE(DecodeDataUri(uri, bytes.size(), out, error)) << uri << ": " << error;
        EXPECT_EQ(out, bytes) << uri;
        // Longer than its byteLength: read only to it; shorter: refused.
        if (n > 0) {
            ASSERT_TRUE(DecodeDataUri(uri, bytes.size() - 1, out, error));
            EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
        }
        // One byte more than the URI holds must be refused, not filled up with zeros. For the
        // empty URI of the first round that means asking for a single byte.
        EXPECT_FALSE(DecodeDataUri(uri, bytes.size() + 1, out, error)) << uri;
        EXPECT_NE(error.find("fewer than its byteLength"), std::string::npos) << error;
        bytes.push_back(uint8_t(0xF0 + n));
    }
    std::vector<uint8_t> out;
    std::string error;
    // The text abc is three bytes long, as asked, so the length cannot be what refuses it; only
    // base64 data is read.
    EXPECT_FALSE(DecodeDataUri("data:application/octet-stream,abc", 3, out, error));
    EXPECT_NE(error.find("base64"), std::string::npos);
    EXPECT_FALSE(DecodeDataUri("data:;base64,AA!A", 3, out, error));
    EXPECT_FALSE(DecodeDataUri("data:;base64,AAAAA", 3, out, error)); // 5 characters: cut short
    // There is no comma to end the header, which is an error even though zero bytes are wanted.
    EXPECT_FALSE(DecodeDataUri("data:;base64", 0, out, error));
    EXPECT_EQ(EncodeDataUri(reinterpret_cast<const uint8_t *>("glTF!"), 5), "data:application/octet-stream;base64,Z2xURiE=");
    // A space and a percent sign are escaped, but the slash stays, as it separates the folders of
    // the path.
    EXPECT_EQ(PathUri("sub/a b%.bin"), "sub/a%20b%25.bin");
}

// A folder of its own for a test, removed afterwards.
struct Folder {
    fs::path path;
    Folder() {
        // The process id keeps test programs that run side by side apart, and the counter
        // separates folders within one process, such as the inside and outside pair of one test.
        static std::atomic<int> counter{0};
        path = fs::temp_directory_path() /
               ("gltf-forms-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(counter++));
        // An earlier process with the same id may have ended without its destructor running, and
        // its files would otherwise show up in this test.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() {
        // With an error_code, remove_all reports a failure there instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void write(const std::string &name, const std::string &text) const {
        fs::create_directories((path / name).parent_path());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when the next line reads it. Binary mode keeps the byte count equal to the text's
        // length.
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// Loads a single buffer and returns its bytes as text, or the marker <refused> with the reason in
// error, so that a test can compare either outcome in one line.
std::string Load(const Folder &folder, const std::string &uri, uint64_t byteLength, std::string &error) {
    std::vector<std::vector<uint8_t>> out;
    if (!LoadBuffers(folder.path.string(), {{uri, byteLength}}, out, error)) return "<refused>";
    return std::string(out[0].begin(), out[0].end());
}

TEST(BufferUris, FilesInTheFolderAreReadToTheirByteLength) {
    Folder inside, outside;
    inside.write("model.bin", "0123456789");
    inside.write("sub/deep.bin", "abcdef");
    outside.write("secret.bin", "SECRETSECRET");
    std::string error;
    EXPECT_EQ(Load(inside, "model.bin", 10, error), "0123456789") << error;
    EXPECT_EQ(Load(inside, "model.bin", 4, error), "0123") << error; // read only to its byteLength
    EXPECT_EQ(Load(inside, "sub/deep.bin", 6, error), "abcdef") << error;
    // The file holds 10 bytes. Asking for 4 above cuts it short, but asking for 11 is refused and
    // the reason gives both numbers.
    EXPECT_EQ(Load(inside, "model.bin", 11, error), "<refused>");
    EXPECT_NE(error.find("holds 10 bytes, fewer than its byteLength 11"), std::string::npos) << error;
    EXPECT_EQ(Load(inside, "missing.bin", 1, error), "<refused>");
    EXPECT_EQ(Load(inside, "sub", 1, error), "<refused>");
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// Links: one within the folder is followed; one that leads out is refused,
// whether the link is the file or a folder on the way.
TEST(BufferUris, LinksOutOfTheFolderAreRefused) {
    Folder inside, outside;
    inside.write("sub/deep.bin", "abcdef");
    outside.write("secret.bin", "SECRETSECRET");
    std::string error;
    std::error_code made;
    // The first link is made with an error_code because some systems or accounts may not create
    // links; the test is then skipped. The later calls use the throwing form, as links are known
    // to work by then.
    fs::create_symlink(inside.path / "sub" / "deep.bin", inside.path / "alias.bin", made);
    if (made) GTEST_SKIP() << "no symbolic links here: " << made.message();
    fs::create_symlink(outside.path / "secret.bin", inside.path / "leak.bin");
    fs::create_directory_symlink(outside.path, inside.path / "out");
    // A relative link is resolved from the folder it stands in: from sub, two steps up lead to the
    // temporary directory, where both test folders lie side by side.
    fs::create_symlink("../../" + outside.path.filename().string() + "/secret.bin", inside.path / "sub" / "up.bin");
    // This link holds an absolute path and is still followed, so what counts is where a link ends,
    // not how it is written.
    EXPECT_EQ(Load(inside, "alias.bin", 6, error), "abcdef") << error;
    // None of these URIs contains two dots or a scheme, so the check of the text lets them through
    // and only following the links on disk can refuse them.
    for (const char *uri : {"leak.bin", "out/secret.bin", "sub/up.bin"}) {
        EXPECT_EQ(Load(inside, uri, 6, error), "<refused>") << uri;
        EXPECT_NE(error.find("outside the file's folder"), std::string::npos) << uri << ": " << error;
    }
}

TEST(BufferUris, EveryUriIsCheckedBeforeAnyBufferIsRead) {
    Folder folder;
    folder.write("short.bin", "abc");
    std::vector<std::vector<uint8_t>> out;
    std::string error;
    // Buffer 0 would fail when read (too short); buffer 1's URI is refused
    // first, so the error is buffer 1's.
    EXPECT_FALSE(LoadBuffers(folder.path.string(), {{"short.bin", 10}, {"../x.bin", 1}}, out, error));
    // Searching backwards from position 0 finds the text only at the very start, so this tests
    // that the message begins with the buffer's index.
    EXPECT_EQ(error.rfind("buffer 1: ", 0), 0u) << error;
    // A buffer without a URI is left to the caller; a file URI needs a folder.
    ASSERT_TRUE(LoadBuffers(folder.path.string(), {{"", 100}, {"short.bin", 3}}, out, error)) << error;
    // The buffer without a URI keeps its place as an empty entry, so the later buffers stay at
    // their own index; its byteLength of 100 is not held against it.
    EXPECT_TRUE(out[0].empty());
    EXPECT_EQ(out[1].size(), 3u);
    // An empty folder name stands for a document read from standard input, which has no place to
    // look for files beside it. A data URI carries its own bytes and so still loads.
    EXPECT_FALSE(LoadBuffers("", {{"short.bin", 3}}, out, error));
    EXPECT_NE(error.find("standard input"), std::string::npos) << error;
    EXPECT_TRUE(LoadBuffers("", {{"data:;base64,YWJj", 3}}, out, error)) << error;
}

} // namespace
