// Node transforms are not ignored: a scale on a mesh whose node moves and
// scales it warns that its centre was taken in the mesh's own frame, and
// --space world scales it about a centre in the scene (local = W^-1 T W,
// checked against that product computed here); a mesh two nodes place is
// refused with --space world.
#include <gtest/gtest.h>

#include <cmath>

#include "helpers.h"
#include "studio.h"
#include "tests/morphhost/harness.h"

namespace gltftest {
namespace {

// The fixture's node: translation (2, 0, 0), uniform scale 1.5.
const double kMove[3] = {2, 0, 0};
const double kScale = 1.5;

// W^-1 (c + f (W p - c)), and the same map's linear part on a displacement.
float Local(double p, double c, double f, int k) { return float((c + f * (kScale * p + kMove[k] - c) - kMove[k]) / kScale); }

TEST(GltfSpace, WorldSpaceScalesAboutACentreInTheScene) {
    mhtest::TempDir dir;
    const std::vector<uint8_t> input = StudioGlb({2, 0, 0}, 1.5f);
    mhtest::WriteBytes(dir.file("in.glb"), input);
    const Written before(input);
    const std::vector<std::string> scale = {"run", "scale", "in.glb", "--map", "Smile", "--scale", "1.1", "--centre",
                                            "2,1,0", "--shape", "on"};

    // In the mesh's own frame: said, once, and --strict fails it.
    std::vector<std::string> local = scale;
    local.insert(local.end(), {"-o", "local.glb"});
    mhtest::Result r = mhtest::Morphhost(local, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string warning = "warning: mesh 0 'Face': its node 'FaceNode' moves, turns or scales it in the scene; "
                                "Scale_Morph took the centre and the axis in the mesh's own frame (--space world takes "
                                "them in the scene)";
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    local.push_back("--strict");
    EXPECT_EQ(mhtest::Morphhost(local, dir.path()).status, 1);

    std::vector<std::string> world = scale;
    world.insert(world.end(), {"--space", "world", "-o", "world.glb"});
    r = mhtest::Morphhost(world, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
    const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file("world.glb"));
    KeepOutput("space-world", bytes);
    const Written out(bytes);
    const double centre[3] = {2, 1, 0};
    const std::vector<float> p0 = before.attribute(-1, "POSITION"), p1 = out.attribute(-1, "POSITION");
    ASSERT_EQ(p1.size(), p0.size());
    for (std::size_t i = 0; i < p0.size(); ++i)
        EXPECT_NEAR(p1[i], Local(p0[i], centre[i % 3], 1.1, int(i % 3)), 1e-6) << "position " << i;
    // The relative target through the linear part: 1.1 d.
    const std::vector<float> d0 = before.attribute(0, "POSITION"), d1 = out.attribute(0, "POSITION");
    for (std::size_t i = 0; i < d0.size(); ++i) EXPECT_NEAR(d1[i], 1.1 * d0[i], 1e-6) << "Smile " << i;
    // The other targets are as read, to the bit.
    EXPECT_EQ(out.attribute(2, "POSITION"), before.attribute(2, "POSITION"));
}

TEST(GltfSpace, AMeshTwoNodesPlaceIsRefusedInWorldSpace) {
    mhtest::TempDir dir;
    Written twice(StudioGlb());
    twice.json["nodes"].push_back({{"mesh", 0}, {"translation", {0, 3, 0}}});
    twice.json["scenes"][0]["nodes"].push_back(1);
    mhtest::WriteBytes(dir.file("in.glb"), host::PackGlb(twice.json.dump(), twice.bin, true));
    const mhtest::Result r = mhtest::Morphhost(
        {"run", "rotate", "in.glb", "--map", "Smile", "--axis", "z", "--angle", "10", "--space", "world", "-o", "out.glb"},
        dir.path());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("--space world: mesh 0 'Face' is placed by 2 nodes"), std::string::npos) << r.err;
    EXPECT_FALSE(mhtest::Exists(dir.file("out.glb")));
}

// A skinned mesh stands where its skin's joints put it (glTF ignores its
// node's own transform): here the joint's world matrix (3, 0, 0) times its
// inverse bind matrix (-2, 0, 0) places it at (1, 0, 0), though its node
// has no transform. A run in the mesh's frame says so; --space world scales
// it about a centre in the scene; joints that disagree (a pose) have no one
// frame and are refused in world space.
Json SkinnedFace(Json json, std::vector<uint8_t> &bin, const std::vector<float> &jointX) {
    auto append = [&](const std::vector<float> &values, const char *type) {
        while (bin.size() % 4) bin.push_back(0);
        json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", values.size() * 4}});
        const uint8_t *p = reinterpret_cast<const uint8_t *>(values.data());
        bin.insert(bin.end(), p, p + values.size() * 4);
        json["accessors"].push_back({{"bufferView", json["bufferViews"].size() - 1}, {"componentType", 5126},
                                     {"count", values.size() / (std::string(type) == "MAT4" ? 16 : 4)}, {"type", type}});
        return json["accessors"].size() - 1;
    };
    std::vector<float> inverse, weights;
    Json joints = Json::array();
    for (float x : jointX) {
        // The inverse bind matrix: a translation by (-2, 0, 0), column after column.
        inverse.insert(inverse.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1});
        json["nodes"].push_back({{"name", "Joint"}, {"translation", {x, 0, 0}}});
        json["scenes"][0]["nodes"].push_back(json["nodes"].size() - 1);
        joints.push_back(json["nodes"].size() - 1);
    }
    for (int v = 0; v < 4; ++v) weights.insert(weights.end(), {1, 0, 0, 0});
    json["skins"] = Json::array({{{"joints", joints}, {"inverseBindMatrices", append(inverse, "MAT4")}}});
    const std::size_t weightsAccessor = append(weights, "VEC4");
    // Every vertex on the first joint: joint indices (0, 0, 0, 0) as bytes.
    while (bin.size() % 4) bin.push_back(0);
    json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", 16}});
    bin.insert(bin.end(), 16, 0);
    json["accessors"].push_back({{"bufferView", json["bufferViews"].size() - 1}, {"componentType", 5121}, {"count", 4}, {"type", "VEC4"}});
    Json &attributes = json["meshes"][0]["primitives"][0]["attributes"];
    attributes["JOINTS_0"] = json["accessors"].size() - 1;
    attributes["WEIGHTS_0"] = weightsAccessor;
    json["nodes"][0]["skin"] = 0;
    json["buffers"][0]["byteLength"] = bin.size();
    return json;
}

TEST(GltfSpace, ASkinnedMeshStandsWhereItsJointsPutIt) {
    mhtest::TempDir dir;
    const std::vector<uint8_t> plain = StudioGlb();
    auto skinned = [&](const std::vector<float> &jointX) {
        return Edited(plain, [&](Json &json, std::vector<uint8_t> &bin) { json = SkinnedFace(json, bin, jointX); });
    };
    mhtest::WriteBytes(dir.file("in.glb"), skinned({3}));
    mhtest::WriteBytes(dir.file("posed.glb"), skinned({3, 5}));
    const std::vector<std::string> scale = {"run", "scale", "in.glb", "--map", "Smile", "--scale", "2", "--centre",
                                            "1,0,0", "--shape", "on"};
    std::vector<std::string> local = scale;
    local.insert(local.end(), {"-o", "local.glb"});
    mhtest::Result r = mhtest::Morphhost(local, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: mesh 0 'Face': the skin of its node 'FaceNode' moves, turns or scales it in the "
                         "scene; Scale_Morph took the centre and the axis in the mesh's own frame (--space world takes "
                         "them in the scene)"),
              std::string::npos)
        << r.err;

    std::vector<std::string> world = scale;
    world.insert(world.end(), {"--space", "world", "-o", "world.glb"});
    r = mhtest::Morphhost(world, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file("world.glb"));
    KeepOutput("space-world-skinned", bytes);
    // In the scene the mesh is at (1, 0, 0): scaled by 2 about that point, it
    // is scaled by 2 about its own origin.
    const std::vector<float> p0 = Written(plain).attribute(-1, "POSITION"), p1 = Written(bytes).attribute(-1, "POSITION");
    ASSERT_EQ(p1.size(), p0.size());
    for (std::size_t i = 0; i < p0.size(); ++i) EXPECT_NEAR(p1[i], 2 * p0[i], 1e-6) << "position " << i;

    world[2] = "posed.glb";
    world.back() = "posed-out.glb";
    r = mhtest::Morphhost(world, dir.path());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_FALSE(mhtest::Exists(dir.file("posed-out.glb")));
    EXPECT_NE(r.err.find("--space world: mesh 0 'Face' is skinned by joints that the file holds in a pose"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace gltftest
