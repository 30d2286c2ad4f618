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

} // namespace
} // namespace gltftest
