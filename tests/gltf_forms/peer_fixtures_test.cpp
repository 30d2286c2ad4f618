// The quantised and meshopt-compressed files glTF-Transform makes from the
// sample (scripts/gltf/make_fixtures.sh, in the folder MORPHTOOLS_GLTF_FIXTURES
// names), decoded by the host's component conversions and meshopt wrapper:
// every POSITION, NORMAL and target POSITION reads as the same CLI's
// dequantised and decompressed copy of the file holds it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "fixtures.h"

#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_meshopt.h"
#include "host/gltf/gltf_quantize.h"

namespace {

using host::MeshoptLayout;
using Json = nlohmann::json;

// The two halves of one .glb file: the parsed JSON, and the binary chunk that its buffer views'
// offsets count into.
struct Glb {
    Json json;
    std::vector<uint8_t> bin;
};

using formstest::FixturesFolder;

Glb ReadFixture(const std::string &name) {
    // Binary mode matters on Windows, where text mode would translate line endings and shift the
    // offsets in the chunk.
    std::ifstream in(FixturesFolder() + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "no fixture " << name << " in " << FixturesFolder();
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    Glb glb;
    EXPECT_TRUE(host::UnpackGlb(bytes, text, glb.bin)) << name;
    glb.json = Json::parse(text);
    return glb;
}

// The bytes of each buffer view, meshopt-compressed ones decoded (from the
// binary chunk, buffer 0, as the fixtures keep them).
std::vector<std::vector<uint8_t>> ViewBytes(const Glb &glb) {
    // One entry is added per buffer view, in the document's order, so an accessor's bufferView
    // number also indexes this list. Vec3 depends on that.
    std::vector<std::vector<uint8_t>> views;
    for (const Json &view : glb.json["bufferViews"]) {
        const Json *meshopt = nullptr;
        // Both keys are checked first, because operator[] on a const Json must not be given a
        // missing key.
        if (view.contains("extensions") && view["extensions"].contains("EXT_meshopt_compression"))
            meshopt = &view["extensions"]["EXT_meshopt_compression"];
        if (!meshopt) {
            // A view may omit byteOffset, which then means 0.
            const std::size_t at = view.value("byteOffset", 0u);
            views.emplace_back(glb.bin.begin() + std::ptrdiff_t(at),
                               glb.bin.begin() + std::ptrdiff_t(at + view["byteLength"].get<std::size_t>()));
            continue;
        }
        MeshoptLayout layout;
        EXPECT_TRUE(host::ParseMeshoptMode((*meshopt)["mode"].get<std::string>(), layout.mode));
        // The filter is optional in the extension object; a missing one is parsed as NONE.
        EXPECT_TRUE(host::ParseMeshoptFilter(meshopt->value("filter", std::string("NONE")), layout.filter));
        layout.byteStride = (*meshopt)["byteStride"].get<uint64_t>();
        layout.count = (*meshopt)["count"].get<uint64_t>();
        EXPECT_EQ((*meshopt)["buffer"].get<int>(), 0);
        // This offset and size locate the compressed bytes; the view's own byteLength is the
        // decoded size, compared after decoding.
        const std::size_t at = meshopt->value("byteOffset", 0u), size = (*meshopt)["byteLength"].get<std::size_t>();
        std::vector<uint8_t> decoded;
        std::string error;
        EXPECT_TRUE(host::DecodeMeshopt(layout, glb.bin.data() + at, size, decoded, error)) << error;
        EXPECT_EQ(decoded.size(), view["byteLength"].get<std::size_t>());
        views.push_back(decoded);
    }
    return views;
}

// The floats of a VEC3 accessor.
std::vector<float> Vec3(const Glb &glb, const std::vector<std::vector<uint8_t>> &views, int index) {
    const Json &a = glb.json["accessors"][std::size_t(index)];
    const Json &view = glb.json["bufferViews"][a["bufferView"].get<std::size_t>()];
    const int type = a["componentType"].get<int>();
    const bool normalized = a.value("normalized", false);
    const uint64_t count = a["count"].get<uint64_t>();
    // Without a byteStride the elements are tightly packed: three 4-byte floats give 12, three
    // 16-bit components give 6.
    const uint64_t stride = view.value("byteStride", uint64_t(3 * host::GltfComponentSize(type)));
    const std::vector<uint8_t> &bytes = views[a["bufferView"].get<std::size_t>()];
    const uint64_t offset = a.value("byteOffset", uint64_t(0));
    EXPECT_TRUE(host::PositionFormRefusal(false, type, normalized, true).empty());
    // The last element needs only its three components, not a whole stride. With offset 0, stride
    // 8, count 3 and 16-bit components the bound is 8 * 2 + 6 = 22 bytes, not 24.
    EXPECT_LE(offset + stride * (count - 1) + 3 * host::GltfComponentSize(type), bytes.size());
    std::vector<float> out(std::size_t(count) * 3);
    host::DecodeVec3Elements(bytes.data() + offset, count, stride, type, normalized, out.data());
    return out;
}

class PeerFixtures : public ::testing::TestWithParam<const char *> {};

TEST_P(PeerFixtures, ReadAsTheirDequantisedCopies) {
    // The skip comes before any file is opened, since an empty folder would leave a path starting
    // at the root.
    if (FixturesFolder().empty()) GTEST_SKIP() << "MORPHTOOLS_GLTF_FIXTURES is not set (scripts/gltf/make_fixtures.sh)";
    const std::string name = GetParam();
    const Glb packed = ReadFixture(name + ".glb"), plain = ReadFixture(name + ".dequantized.glb");
    const std::vector<std::vector<uint8_t>> packedViews = ViewBytes(packed), plainViews = ViewBytes(plain);
    std::size_t compared = 0, quantised = 0;
    for (std::size_t m = 0; m < packed.json["meshes"].size(); ++m)
        for (std::size_t p = 0; p < packed.json["meshes"][m]["primitives"].size(); ++p) {
            const Json &a = packed.json["meshes"][m]["primitives"][p], &b = plain.json["meshes"][m]["primitives"][p];
            // Accessors are paired by role, mesh, primitive and target position, so the two files
            // may number their accessors differently.
            std::vector<std::pair<int, int>> pairs;
            for (const char *attribute : {"POSITION", "NORMAL"})
                if (a["attributes"].contains(attribute))
                    pairs.emplace_back(a["attributes"][attribute].get<int>(), b["attributes"][attribute].get<int>());
            // A primitive without targets yields an empty array here, so the loop does not run.
            for (std::size_t t = 0; t < a.value("targets", Json::array()).size(); ++t)
                pairs.emplace_back(a["targets"][t]["POSITION"].get<int>(), b["targets"][t]["POSITION"].get<int>());
            for (const auto &pair : pairs) {
                // The comparison adds 1 for each accessor not stored as floats.
                quantised += packed.json["accessors"][std::size_t(pair.first)]["componentType"] != host::kGltfFloat;
                const std::vector<float> got = Vec3(packed, packedViews, pair.first);
                const std::vector<float> expected = Vec3(plain, plainViews, pair.second);
                // Equal sizes are required before indexing both. The tolerance below is absolute
                // up to magnitude 1 and relative above it: an expected 4.0 allows 4.8e-7.
                ASSERT_EQ(got.size(), expected.size());
                // The CLI divides in double precision and rounds once to a float;
                // the reader divides in float: they may differ in the last bit.
                for (std::size_t i = 0; i < got.size(); ++i)
                    ASSERT_NEAR(got[i], expected[i], 1.2e-7 * std::fmax(1.0f, std::fabs(expected[i])))
                        << name << " mesh " << m << " primitive " << p << " accessor " << pair.first << " [" << i << "]";
                ++compared;
            }
        }
    // These minimums make a fixture with too few accessors, or one left in floats, fail instead of
    // passing with little compared.
    EXPECT_GE(compared, 13u);
    EXPECT_GE(quantised, 13u);
}

// Each name is a file stem, to which the test adds .glb and .dequantized.glb. ViewBytes recognises
// only the EXT_ extension name, so files using another name for it would not be decoded.
INSTANTIATE_TEST_SUITE_P(GltfTransform, PeerFixtures,
                         ::testing::Values("sample-quantized", "sample-meshopt", "sample-meshopt-medium"),
                         formstest::FixtureTestName);

} // namespace
