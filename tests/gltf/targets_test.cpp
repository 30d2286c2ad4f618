// Targets keep their place: `map rename` changes a name only, `map delete`
// takes a target out of every primitive, weights array and animation (which
// still plays the others), `map add` appends an empty target (no bytes) with
// weight 0 at every key, `map weight` sets a default weight; every output
// is kept for the validator.
#include <gtest/gtest.h>

#include "helpers.h"
#include "studio.h"
#include "tests/morphhost/harness.h"

namespace gltftest {
namespace {

class TargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = StudioGlb();
        mhtest::WriteBytes(dir.file("in.glb"), input);
    }
    // Runs morphhost; the output `name`.glb is kept for the validator and read back.
    Written Run(std::vector<std::string> args, const std::string &name, int status = 0) {
        args.insert(args.end(), {"-o", name + ".glb"});
        const mhtest::Result r = mhtest::Morphhost(args, dir.path());
        EXPECT_EQ(r.status, status) << r.err;
        const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file(name + ".glb"));
        KeepOutput("targets-" + name, bytes);
        return Written(bytes);
    }
    mhtest::TempDir dir;
    std::vector<uint8_t> input;
};

// The LINEAR and CUBICSPLINE outputs of the fixture with only `targets` of
// its three kept (in order), and `added` zeros after them at every key.
std::vector<float> Keys(const std::vector<int> &targets, int added, bool cubic) {
    std::vector<float> out;
    for (int k = 0; k < 3; ++k)
        for (int g = 0; g < (cubic ? 3 : 1); ++g) {
            for (int t : targets) out.push_back(float((cubic ? 100 * g : 0) + k * 10 + t));
            out.insert(out.end(), std::size_t(added), 0.0f);
        }
    return out;
}

TEST_F(TargetsTest, RenameChangesTheNameOnly) {
    const Written before(input);
    const Written out = Run({"map", "rename", "in.glb", "Blink", "Wink"}, "rename");
    EXPECT_EQ(out.json["meshes"][0]["extras"]["targetNames"], Json({"Smile", "Wink", "Jaw"}));
    EXPECT_EQ(out.json["meshes"][0]["weights"], before.json["meshes"][0]["weights"]);
    EXPECT_EQ(out.json["nodes"], before.json["nodes"]);
    EXPECT_EQ(out.json["animations"], before.json["animations"]);
    for (int t = 0; t < 3; ++t)
        for (const char *attribute : {"POSITION", "NORMAL"})
            EXPECT_EQ(out.attribute(t, attribute), before.attribute(t, attribute)) << t << " " << attribute;
    // Nothing but the name moved: the binary chunk is the same bytes.
    EXPECT_EQ(out.bin, before.bin);
}

TEST_F(TargetsTest, DeleteLeavesEveryWeightsArrayAndAnimationAndTheFileShrinks) {
    const Written before(input);
    const Written out = Run({"map", "delete", "in.glb", "Blink"}, "delete");
    EXPECT_EQ(out.json["meshes"][0]["extras"]["targetNames"], Json({"Smile", "Jaw"}));
    EXPECT_EQ(out.json["meshes"][0]["weights"], Json({0.25, 0}));
    EXPECT_EQ(out.json["nodes"][0]["weights"], Json({0.1, 0.3}));
    ASSERT_EQ(out.json["meshes"][0]["primitives"][0]["targets"].size(), 2u);
    EXPECT_EQ(out.attribute(0, "NORMAL"), before.attribute(0, "NORMAL"));
    EXPECT_EQ(out.attribute(1, "POSITION"), before.attribute(2, "POSITION"));
    const Json &animations = out.json["animations"];
    EXPECT_EQ(out.floats(animations[0]["samplers"][0]["output"]), Keys({0, 2}, 0, false));
    EXPECT_EQ(out.floats(animations[1]["samplers"][0]["output"]), Keys({0, 2}, 0, true));
    EXPECT_EQ(out.floats(animations[0]["samplers"][0]["input"]), before.floats(before.json["animations"][0]["samplers"][0]["input"]));
    EXPECT_LT(mhtest::ReadBytes(dir.file("delete.glb")).size(), input.size()) << "the deleted target's bytes are gone";
}

TEST_F(TargetsTest, AddOnAnAnimatedMeshIsAnEmptyTargetWithWeightZeroAtEveryKey) {
    const Written out = Run({"map", "add", "in.glb", "MORF", "Lift"}, "add");
    EXPECT_EQ(out.json["meshes"][0]["extras"]["targetNames"], Json({"Smile", "Blink", "Jaw", "Lift"}));
    EXPECT_EQ(out.json["meshes"][0]["weights"], Json({0.25, 0.5, 0, 0}));
    EXPECT_EQ(out.json["nodes"][0]["weights"], Json({0.1, 0.2, 0.3, 0}));
    const Json &lift = out.json["accessors"][out.json["meshes"][0]["primitives"][0]["targets"][3]["POSITION"].get<std::size_t>()];
    EXPECT_FALSE(lift.contains("bufferView")) << "an empty target costs no bytes: " << lift;
    EXPECT_EQ(out.attribute(3, "POSITION"), std::vector<float>(12, 0.0f));
    const Json &animations = out.json["animations"];
    EXPECT_EQ(out.floats(animations[0]["samplers"][0]["output"]), Keys({0, 1, 2}, 1, false));
    EXPECT_EQ(out.floats(animations[1]["samplers"][0]["output"]), Keys({0, 1, 2}, 1, true));

    // A session adds it and fills it with Dedud_Aviv, as on LWO2.
    mhtest::WriteText(dir.file("s.txt"), "load in.glb\nmap add MORF Lift\n"
                                         "run diff set mode relative; set src1 \"Smile\"; set src2 \"Jaw\"; set dst1 \"Lift\"; accept\n"
                                         "save filled.glb\n");
    const mhtest::Result r = mhtest::Morphhost({"session", "s.txt"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Written filled(mhtest::ReadBytes(dir.file("filled.glb")));
    KeepOutput("targets-session-fill", mhtest::ReadBytes(dir.file("filled.glb")));
    const std::vector<float> smile = filled.attribute(0, "POSITION"), jaw = filled.attribute(2, "POSITION"),
                             got = filled.attribute(3, "POSITION");
    ASSERT_EQ(got.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(got[i], jaw[i] - smile[i]) << i;
}

TEST_F(TargetsTest, WeightSetsTheDefaultWeightWhereverTheTargetHasOne) {
    const Written out = Run({"map", "weight", "in.glb", "Jaw", "0.75"}, "weight");
    EXPECT_EQ(out.json["meshes"][0]["weights"], Json({0.25, 0.5, 0.75}));
    EXPECT_EQ(out.json["nodes"][0]["weights"], Json({0.1, 0.2, 0.75}));
    const mhtest::Result info = mhtest::Morphhost({"info", "weight.glb"}, dir.path());
    EXPECT_NE(info.out.find("default weights 0.25, 0.5, 0.75"), std::string::npos) << info.out;
}

} // namespace
} // namespace gltftest
