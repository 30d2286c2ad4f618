// `diff` sees what changed in a glTF object beyond its points and maps
// (default weights, the weights the nodes show, the order and names of
// targets, every other vertex
// attribute of the primitives and targets), and `info --json` says what a
// glTF object holds per mesh.
#include <gtest/gtest.h>

#include "helpers.h"
#include "studio.h"
#include "tests/morphhost/harness.h"

namespace gltftest {
namespace {

// Runs morphhost's `diff` and `info` on small glTF files and checks their text, JSON and exit
// status. The diff tests write a file and a changed version of it side by side, one through direct
// edits of the JSON or binary chunk, the other through a rounding command, and expect status 1 for
// a difference and 0 for none. The info test reads the JSON report of the studio file member by
// member and ends with an LWO2 file for contrast.
Json ParseOut(const mhtest::Result &r) { return Json::parse(r.out); }

TEST(GltfInspect, DiffReportsWeightsTargetsAndAttributes) {
    mhtest::TempDir dir;
    const std::vector<uint8_t> input = StudioGlb();
    mhtest::WriteBytes(dir.file("a.glb"), input);
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*edit)(Written &);
        // Searched for within the output. Entries ending in a newline also fix the end of the
        // line; the others leave the rest of it open.
        std::string line; // what diff prints
    };
    const Case cases[] = {
        {"a weight", [](Written &w) { w.json["meshes"][0]["weights"][2] = 0.75; },
         "mesh 0 \"Face\": default weights 0.25, 0.5, 0 in A, 0.25, 0.5, 0.75 in B\n"},
        {"a node's weight", [](Written &w) { w.json["nodes"][0]["weights"][1] = 0.9; },
         "mesh 0 \"Face\": node 0 weights 0.1, 0.2, 0.3 in A, 0.1, 0.9, 0.3 in B\n"},
        {"a node's weights gone", [](Written &w) { w.json["nodes"][0].erase("weights"); },
         "mesh 0 \"Face\": node 0 weights 0.1, 0.2, 0.3 in A, 0.25, 0.5, 0 in B\n"},
        {"a name", [](Written &w) { w.json["meshes"][0]["extras"]["targetNames"][1] = "Wink"; },
         "mesh 0 \"Face\": targets \"Smile\", \"Blink\", \"Jaw\" in A, \"Smile\", \"Wink\", \"Jaw\" in B\n"},
        {"a normal", [](Written &w) {
             // Follows attribute, accessor and view to the data. The accessor's own byteOffset is
             // not added, so this relies on it starting where its view starts.
             const std::size_t v = w.json["accessors"][w.json["meshes"][0]["primitives"][0]["attributes"]["NORMAL"].get<std::size_t>()]
                                       ["bufferView"];
             const float up[3] = {0, 0, 1};
             // A packed normal takes 12 bytes, so offset 36 is that of vertex 3.
             std::memcpy(&w.bin[w.json["bufferViews"][v]["byteOffset"].get<std::size_t>() + 36], up, 12);
         },
         "mesh 0 \"Face\" primitive 0 NORMAL: 1 changed, largest change 0.59"},
        {"a UV", [](Written &w) {
             const std::size_t v = w.json["accessors"][w.json["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"].get<std::size_t>()]
                                       ["bufferView"];
             const float uv = 0.5f;
             // A packed UV takes 8 bytes, so offset 8 is the U of vertex 1, the vertex the
             // expected line names.
             std::memcpy(&w.bin[w.json["bufferViews"][v]["byteOffset"].get<std::size_t>() + 8], &uv, 4);
         },
         "mesh 0 \"Face\" primitive 0 TEXCOORD_0: 1 changed, largest change 0.5 (vertex 1)\n"},
        {"a target's normal", [](Written &w) { w.json["meshes"][0]["primitives"][0]["targets"][0].erase("NORMAL"); },
         "mesh 0 \"Face\" primitive 0 target \"Smile\" NORMAL: only in A, 3 changed"},
    };
    for (const Case &c : cases) {
        // A new copy of the input for each case, so that edits do not add up and each diff shows
        // one change.
        Written b(input);
        c.edit(b);
        mhtest::WriteBytes(dir.file("b.glb"), host::PackGlb(b.json.dump(), b.bin, true));
        const mhtest::Result r = mhtest::Morphhost({"diff", "a.glb", "b.glb"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << ":\n" << r.out;
        const Json json = ParseOut(mhtest::Morphhost({"diff", "a.glb", "b.glb", "--json"}, dir.path()));
        EXPECT_FALSE(json["same"].get<bool>()) << c.what;
        EXPECT_EQ(json["meshes"].size(), 1u) << c.what;
    }
    // The counterpart to the cases above: a file compared with itself must give status 0.
    EXPECT_EQ(mhtest::Morphhost({"diff", "a.glb", "a.glb"}, dir.path()).status, 0);
}

// A value rounded away to zero reads back from a glTF file as none: with a
// tolerance at or above its size, it counts as the same.
TEST(GltfInspect, DiffToleranceTakesValuesRoundedToZeroForTheSame) {
    mhtest::TempDir dir;
    mhtest::WriteBytes(dir.file("a.glb"), host::BuildSampleGlb());
    const mhtest::Result round =
        mhtest::Morphhost({"run", "round", "a.glb", "--map", "Smile", "--digit", "1", "-o", "b.glb", "-q"}, dir.path());
    ASSERT_EQ(round.status, 0) << round.err;
    const mhtest::Result exact = mhtest::Morphhost({"diff", "a.glb", "b.glb"}, dir.path());
    EXPECT_EQ(exact.status, 1);
    EXPECT_NE(exact.out.find(" vanished"), std::string::npos) << exact.out;
    // Rounded to whole units, every value of "Smile" (up to 0.125) vanished.
    const mhtest::Result partly = mhtest::Morphhost({"diff", "a.glb", "b.glb", "--tolerance", "0.1"}, dir.path());
    EXPECT_EQ(partly.status, 1);
    // With a tolerance of 0.1, only values larger than that still count as vanished, and 24 of
    // them remain.
    EXPECT_NE(partly.out.find("map MORF \"Smile\": 0 appeared, 24 vanished, 0 changed"), std::string::npos) << partly.out;
    // The largest value lost is 0.125, equal to the tolerance, so this pins down that the limit
    // itself counts as the same.
    EXPECT_EQ(mhtest::Morphhost({"diff", "a.glb", "b.glb", "--tolerance", "0.125"}, dir.path()).status, 0);
}

TEST(GltfInspect, InfoJsonSaysWhatEachMeshHolds) {
    mhtest::TempDir dir;
    mhtest::WriteBytes(dir.file("in.glb"), StudioGlb());
    // The report is an array, and the only file asked about is its first entry.
    const Json info = ParseOut(mhtest::Morphhost({"info", "in.glb", "--json"}, dir.path()))[0];
    const Json &mesh = info["gltf"]["meshes"][0];
    EXPECT_EQ(mesh["name"], "Face");
    EXPECT_EQ(mesh["layer"], 1);
    EXPECT_EQ(mesh["nodes"], Json({0}));
    // One inner list per node that shows the mesh, hence the array around the single list of
    // weights.
    EXPECT_EQ(mesh["nodeWeights"], Json::array({Json({0.1, 0.2, 0.3})}));
    EXPECT_EQ(mesh["weightsAnimated"], true);
    ASSERT_EQ(mesh["primitives"].size(), 1u);
    Json names = Json::array();
    for (const Json &a : mesh["primitives"][0]["attributes"]) names.push_back(a["name"]);
    EXPECT_EQ(names, Json({"NORMAL", "POSITION", "TANGENT", "TEXCOORD_0"})); // by name
    // Index 2 is TANGENT in the order by name checked above; glTF tangents have a fourth component
    // for handedness.
    EXPECT_EQ(mesh["primitives"][0]["attributes"][2]["type"], "VEC4");
    ASSERT_EQ(mesh["targets"].size(), 3u);
    const Json &smile = mesh["targets"][0];
    EXPECT_EQ(smile["name"], "Smile");
    EXPECT_EQ(smile["index"], 0);
    EXPECT_EQ(smile["weight"], 0.25);
    EXPECT_EQ(smile["attributes"], Json({"NORMAL", "POSITION"}));
    EXPECT_EQ(smile["values"], 3);
    // The third target has no normals, unlike the first, so the list must come from each target
    // itself.
    EXPECT_EQ(mesh["targets"][2]["attributes"], Json({"POSITION"}));
    // An LWO2 object has no glTF section.
    mhtest::WriteBytes(dir.file("in.lwo"), mhtest::ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    // Indexing a Json that is not const yields null for a missing key too, so this holds whether
    // the member is null or left out.
    EXPECT_TRUE(ParseOut(mhtest::Morphhost({"info", "in.lwo", "--json"}, dir.path()))[0]["gltf"].is_null());
}

} // namespace
} // namespace gltftest
