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
    // Runs the session `steps` (quiet), saved as `name`.glb, kept for the validator and read back.
    Written Session(const std::string &steps, const std::string &name) {
        mhtest::WriteText(dir.file("session.txt"), steps + "save " + name + ".glb\n");
        const mhtest::Result r = mhtest::Morphhost({"session", "-q", "session.txt"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file(name + ".glb"));
        if (bytes.empty()) return Written(input); // failed above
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

// The studio object with `edit` made to its JSON (`bin` may grow too).
template <typename Edit> std::vector<uint8_t> EditedStudio(Edit edit) {
    Written studio(StudioGlb());
    edit(studio.json, studio.bin);
    while (studio.bin.size() % 4) studio.bin.push_back(0);
    studio.json["buffers"][0]["byteLength"] = studio.bin.size();
    return host::PackGlb(studio.json.dump(), studio.bin, true);
}

// A delete that leaves the mesh no target leaves no weights array and no
// channel driving its weights (glTF allows none on a mesh without targets):
// a channel driving something else stays, its sampler renumbered; an
// animation left with no channel goes.
TEST_F(TargetsTest, DeletingTheLastTargetTakesTheWeightsAndTheirChannelsAway) {
    // "Talk" also moves the node: a translation sampler after the weights one.
    input = EditedStudio([](Json &json, std::vector<uint8_t> &bin) {
        const float moves[] = {0, 0, 0, 0, 1, 0, 0, 2, 0};
        const std::size_t at = bin.size();
        bin.insert(bin.end(), reinterpret_cast<const uint8_t *>(moves), reinterpret_cast<const uint8_t *>(moves) + sizeof moves);
        json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", sizeof moves}});
        json["accessors"].push_back({{"bufferView", json["bufferViews"].size() - 1}, {"componentType", 5126}, {"type", "VEC3"}, {"count", 3}});
        Json &talk = json["animations"][0];
        talk["samplers"].push_back({{"input", talk["samplers"][0]["input"]}, {"output", json["accessors"].size() - 1}});
        talk["channels"].push_back({{"sampler", 1}, {"target", {{"node", 0}, {"path", "translation"}}}});
    });
    mhtest::WriteBytes(dir.file("in.glb"), input);
    const Written before(input);
    const auto check = [&](const Written &out, const std::string &what) {
        const Json &mesh = out.json["meshes"][0];
        EXPECT_FALSE(mesh["primitives"][0].contains("targets")) << what;
        EXPECT_FALSE(mesh.contains("weights")) << what;
        EXPECT_FALSE(mesh.contains("extras")) << what;
        EXPECT_FALSE(out.json["nodes"][0].contains("weights")) << what;
        ASSERT_EQ(out.json["animations"].size(), 1u) << what << ": \"Smooth\" drove the weights only";
        const Json &talk = out.json["animations"][0];
        EXPECT_EQ(talk["name"], "Talk") << what;
        EXPECT_EQ(talk["channels"], Json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}})) << what;
        ASSERT_EQ(talk["samplers"].size(), 1u) << what;
        EXPECT_EQ(out.floats(talk["samplers"][0]["output"]), std::vector<float>({0, 0, 0, 0, 1, 0, 0, 2, 0})) << what;
        EXPECT_EQ(out.floats(talk["samplers"][0]["input"]), before.floats(before.json["animations"][0]["samplers"][0]["input"]))
            << what;
    };
    // As session steps, one target at a time, the last one alone.
    mhtest::WriteText(dir.file("s.txt"), "load in.glb\nmap delete Smile\nmap delete Jaw\nsave two.glb\n"
                                         "map delete Blink\nsave none.glb\n");
    const mhtest::Result r = mhtest::Morphhost({"session", "s.txt"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    KeepOutput("targets-last-two", mhtest::ReadBytes(dir.file("two.glb")));
    KeepOutput("targets-last-none", mhtest::ReadBytes(dir.file("none.glb")));
    const Written two(mhtest::ReadBytes(dir.file("two.glb")));
    EXPECT_EQ(two.floats(two.json["animations"][1]["samplers"][0]["output"]), Keys({1}, 0, true));
    check(Written(mhtest::ReadBytes(dir.file("none.glb"))), "session");
    // With the translation gone too, no animation is left at all.
    mhtest::WriteBytes(dir.file("one.glb"), mhtest::ReadBytes(dir.file("two.glb")));
    const Written last = Run({"map", "delete", "one.glb", "Blink"}, "last");
    check(last, "map delete");
    EXPECT_LT(mhtest::ReadBytes(dir.file("last.glb")).size(), mhtest::ReadBytes(dir.file("one.glb")).size());
    input = EditedStudio([](Json &json, std::vector<uint8_t> &) {
        for (Json &p : json["meshes"][0]["primitives"]) p["targets"] = Json::array({p["targets"][0]});
        json["meshes"][0]["weights"] = {0.25};
        json["meshes"][0]["extras"]["targetNames"] = {"Smile"};
        json["nodes"][0]["weights"] = {0.1};
        json["animations"] = Json::array({json["animations"][0]});
        json["animations"][0]["samplers"][0]["output"] = json["animations"][0]["samplers"][0]["input"]; // 3 keys, 1 target
    });
    mhtest::WriteBytes(dir.file("only.glb"), input);
    const Written gone = Run({"map", "delete", "only.glb", "Smile"}, "only");
    EXPECT_FALSE(gone.json.contains("animations")) << gone.json.dump();
    EXPECT_FALSE(gone.json["meshes"][0]["primitives"][0].contains("targets"));
}

// An animation of the weights of another mesh reading the same sampler (or
// the same output through a sampler of its own) plays on as it was: the
// channels of the mesh that lost a target take a sampler and an output of
// their own.
TEST_F(TargetsTest, ASamplerSharedWithAnotherMeshStaysAsItWasForIt) {
    input = EditedStudio([](Json &json, std::vector<uint8_t> &) {
        Json mask = json["meshes"][0];
        mask["name"] = "Mask";
        mask["extras"]["targetNames"] = {"Brow", "Lid", "Chin"};
        json["meshes"].push_back(mask);
        json["nodes"].push_back({{"mesh", 1}, {"name", "MaskNode"}});
        json["scenes"][0]["nodes"].push_back(1);
        // "Talk": one sampler for both nodes; "Smooth": a sampler each, one output.
        json["animations"][0]["channels"].push_back({{"sampler", 0}, {"target", {{"node", 1}, {"path", "weights"}}}});
        Json &smooth = json["animations"][1];
        smooth["samplers"].push_back(smooth["samplers"][0]);
        smooth["channels"].push_back({{"sampler", 1}, {"target", {{"node", 1}, {"path", "weights"}}}});
    });
    mhtest::WriteBytes(dir.file("in.glb"), input);
    const Written before(input);
    const Written out = Run({"map", "delete", "in.glb", "Blink"}, "shared-sampler");
    EXPECT_EQ(out.json["meshes"][1]["extras"]["targetNames"], Json({"Brow", "Lid", "Chin"}));
    const Json &talk = out.json["animations"][0], &smooth = out.json["animations"][1];
    // Each channel's keys: the face's without Blink, the mask's as they were.
    const auto keys = [&out](const Json &animation, std::size_t channel) {
        return out.floats(animation["samplers"][animation["channels"][channel]["sampler"].get<std::size_t>()]["output"]);
    };
    EXPECT_EQ(keys(talk, 0), Keys({0, 2}, 0, false));
    EXPECT_EQ(keys(talk, 1), Keys({0, 1, 2}, 0, false));
    EXPECT_EQ(keys(smooth, 0), Keys({0, 2}, 0, true));
    EXPECT_EQ(keys(smooth, 1), Keys({0, 1, 2}, 0, true));
    EXPECT_EQ(talk["samplers"].size(), 2u);
    EXPECT_EQ(smooth["samplers"].size(), 2u);
    for (const Json *animation : {&talk, &smooth})
        for (const Json &sampler : (*animation)["samplers"])
            EXPECT_EQ(sampler["input"], before.json["animations"][0]["samplers"][0]["input"]);
}

// A copy shades as its source: while its values are the source's, it has
// the source's normal displacements as read (naming the same accessor, no
// bytes, unless the source's turn with it in this write); once a run changed
// them, or
// for a new map, it has none of its own, and where every target of the
// primitive carries normals an accessor of zeros without bytes says so (some
// readers take a missing one for the base's normals).
TEST_F(TargetsTest, ACopyKeepsItsSourcesNormalsWhileItsValuesAreTheSame) {
    input = EditedStudio([](Json &json, std::vector<uint8_t> &) {
        Json &targets = json["meshes"][0]["primitives"][0]["targets"];
        targets[2]["NORMAL"] = targets[1]["NORMAL"]; // every target carries normals
    });
    mhtest::WriteBytes(dir.file("in.glb"), input);
    const Written before(input);
    const Written copy = Run({"map", "copy", "in.glb", "Smile", "Grin"}, "copy");
    const Json &targets = copy.json["meshes"][0]["primitives"][0]["targets"];
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[3]["NORMAL"], targets[0]["NORMAL"]);
    EXPECT_EQ(copy.attribute(3, "NORMAL"), before.attribute(0, "NORMAL"));
    EXPECT_EQ(copy.attribute(3, "POSITION"), before.attribute(0, "POSITION"));

    const Written changed = Session("load in.glb\nmap add MORF Lift\nmap copy Smile Grin\nselect all\n"
                                    "run round set map \"Grin\"; set digit 1; accept\n",
                                    "copy-changed");
    const Json &now = changed.json["meshes"][0]["primitives"][0]["targets"];
    ASSERT_EQ(now.size(), 5u);
    for (std::size_t t : {3u, 4u}) {
        const Json &normal = changed.json["accessors"][now[t]["NORMAL"].get<std::size_t>()];
        EXPECT_FALSE(normal.contains("bufferView")) << t << ": " << normal;
        EXPECT_EQ(changed.attribute(int(t), "NORMAL"), std::vector<float>(12, 0.0f)) << t;
    }
    EXPECT_EQ(changed.attribute(0, "NORMAL"), before.attribute(0, "NORMAL"));

    // The source turned after the copy: its normals follow, the copy's stay as read.
    const Written turned = Session("load in.glb\nmap copy Smile Grin\nselect all\n"
                                   "run rotate set map \"Smile\"; set axis z; set angle 90; set preset zero; accept\n",
                                   "copy-source-turned");
    EXPECT_NE(turned.attribute(0, "NORMAL"), before.attribute(0, "NORMAL")) << "the source's normals turn";
    EXPECT_EQ(turned.attribute(3, "NORMAL"), before.attribute(0, "NORMAL"));
    EXPECT_EQ(turned.attribute(3, "POSITION"), before.attribute(0, "POSITION"));
}

// Weights arrays of the wrong length in the input (the validator's error):
// an edit of the weights brings each to one value a target and says so,
// so that `map weight` sets the mesh's weight too; --strict (of a session,
// and of map) fails the object.
TEST_F(TargetsTest, WeightsOfTheWrongLengthAreMendedAndTold) {
    input = EditedStudio([](Json &json, std::vector<uint8_t> &) {
        json["meshes"][0]["weights"] = {0.25};
        json["nodes"][0]["weights"] = {0.1, 0.2, 0.3, 0.4};
    });
    mhtest::WriteBytes(dir.file("in.glb"), input);
    const struct {
        std::vector<std::string> step;
        Json meshWeights, nodeWeights;
    } cases[] = {
        {{"weight", "in.glb", "Jaw", "0.75"}, {0.25, 0, 0.75}, {0.1, 0.2, 0.75}},
        {{"delete", "in.glb", "Smile"}, {0, 0}, {0.2, 0.3}},
        {{"add", "in.glb", "MORF", "Lift"}, {0.25, 0, 0, 0}, {0.1, 0.2, 0.3, 0}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"map"};
        args.insert(args.end(), c.step.begin(), c.step.end());
        args.insert(args.end(), {"-o", "out.glb"});
        const mhtest::Result written = mhtest::Morphhost(args, dir.path());
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_NE(written.err.find("warning: out.glb: mesh 0 'Face': its default weights (mesh.weights) held 1 values for "
                                   "its 3 targets; the missing ones were written as 0"),
                  std::string::npos)
            << written.err;
        EXPECT_NE(written.err.find("the weights of node 0 'FaceNode' held 4 values for its 3 targets; the extra ones were "
                                   "left out"),
                  std::string::npos)
            << written.err;
        const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file("out.glb"));
        KeepOutput("targets-weights-mended-" + c.step[0], bytes);
        const Written out(bytes);
        EXPECT_EQ(out.json["meshes"][0]["weights"], c.meshWeights) << c.step[0];
        EXPECT_EQ(out.json["nodes"][0]["weights"], c.nodeWeights) << c.step[0];
    }
    mhtest::WriteText(dir.file("s.txt"), "load in.glb\nmap weight Jaw 0.75\nsave strict.glb\n");
    const mhtest::Result strict = mhtest::Morphhost({"session", "--strict", "s.txt"}, dir.path());
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_FALSE(mhtest::Exists(dir.file("strict.glb")));
    const mhtest::Result map =
        mhtest::Morphhost({"map", "weight", "in.glb", "Jaw", "0.75", "--strict", "-q", "-o", "strict.glb"}, dir.path());
    EXPECT_EQ(map.status, 1) << map.err;
    EXPECT_NE(map.err.find("warning: strict.glb: mesh 0 'Face': its default weights"), std::string::npos) << map.err;
    EXPECT_NE(map.err.find("--strict: the object's writer warned about it; 'strict.glb' was not written"), std::string::npos)
        << map.err;
    EXPECT_FALSE(mhtest::Exists(dir.file("strict.glb")));
}

} // namespace
} // namespace gltftest
