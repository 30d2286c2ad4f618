// The glTF reader and writer: the mapping of meshes, primitives and targets
// onto layers, points and maps, what is refused, and what a write keeps.
#include <functional>

#include "helpers.h"
#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_pack.h"
#include "tests/morphhost/harness.h"

namespace gltftest {
namespace {

// With `error` given, a failed encode is handed to the caller, who must check the text. Without
// it, a failure fails the test on the spot. This is how a refusal test gets hold of the message
// without failing here.
std::vector<uint8_t> Encode(const host::ObjectFile &file, std::string *error = nullptr,
                            host::ObjectWriteNotes *notes = nullptr) {
    std::vector<uint8_t> out;
    std::string e;
    const bool ok = host::EncodeObjectFile(file, out, e, notes);
    if (error) *error = e;
    else EXPECT_TRUE(ok) << e;
    return out;
}

// `point` counts over the whole object, not within a layer. Null means either that there is no
// such map or that the map holds no value there, so test for null before indexing where either is
// possible.
const float *Value(const host::Object &o, const char *map, std::size_t point) {
    const host::VertexMap *m = o.findMap(MAP_TYPE_MORF, map);
    return m ? m->valueAt(point) : nullptr;
}

// Pins the numbering that the later tests rely on: points 0 to 59 belong to "Head" (two primitives
// of 30), and points 60 to 75 to the second mesh.
TEST(GltfRead, MeshesArePointsLayersAndTargetsAreMaps) {
    host::ObjectFile file = Read(host::BuildSampleGlb());
    ASSERT_EQ(file.format, host::ObjectFormat::Gltf);
    const host::Object &o = file.object();
    ASSERT_EQ(o.layers.size(), 2u);
    EXPECT_EQ(o.layers[0].name, "Head");
    EXPECT_EQ(o.layers[0].number, 1);
    EXPECT_EQ(o.layers[1].number, 2);
    EXPECT_EQ(o.layers[0].pointCount, 60u) << "two primitives of 30 vertices, one after another";
    EXPECT_EQ(o.layers[1].firstPoint, 60u);
    // Positions are a flat run of x, y, z, so index 30 * 3 + 2 = 92 is the z of point 30.
    EXPECT_EQ(o.positions[30 * 3 + 2], 1.0f) << "the second primitive's first vertex (z = 1)";
    // "Wave" is in both meshes: one map. "Blink" is the sparse target: every third vertex.
    ASSERT_EQ(o.maps.size(), 4u);
    // The ranges are half open: 0 to 60 covers the first layer and 60 to 76 the second. "Wave"
    // reaches half of the first layer's points and the whole of the second's.
    EXPECT_EQ(o.findMap(MAP_TYPE_MORF, "Wave")->countValues(0, 60), 30u);
    EXPECT_EQ(o.findMap(MAP_TYPE_MORF, "Wave")->countValues(60, 76), 16u);
    // Every third of 60 points gives 20. The sparse accessor's untouched vertices come out as
    // points without a value, not as stored zeros.
    EXPECT_EQ(o.findMap(MAP_TYPE_MORF, "Blink")->countValues(0, 60), 20u);
    ASSERT_NE(Value(o, "Blink", 3), nullptr);
    // The comparison is exact, so the expected value is written as a float product instead of a
    // rounded decimal.
    EXPECT_EQ(Value(o, "Blink", 3)[2], -0.02f * 1.75f);
    EXPECT_EQ(Value(o, "Blink", 1), nullptr) << "a zero displacement is no value";
}

// The committed examples are what samplegen makes, and the scene reads as
// the README describes it: one mesh placed by a child node, three targets,
// the first with normal displacements, an animation of the weights.
TEST(GltfRead, TheExamplesAreWhatTheGeneratorMakes) {
    // The bytes are compared inside EXPECT_TRUE, so a mismatch prints the hint on how to
    // regenerate the file rather than the contents of two binary files.
    EXPECT_TRUE(mhtest::ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.glb") == host::BuildSampleGlb())
        << "examples/sample.glb is stale: rerun samplegen --glb";
    const std::vector<uint8_t> scene = host::BuildSceneGlb();
    EXPECT_TRUE(mhtest::ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/scene.glb") == scene)
        << "examples/scene.glb is stale: rerun samplegen --scene";
    // Reads the generated bytes, not the committed file, so the checks below still describe the
    // generator when the example on disk is stale.
    host::ObjectFile file = Read(scene);
    const host::Object &o = file.object();
    ASSERT_EQ(o.layers.size(), 1u);
    EXPECT_EQ(o.layers[0].name, "Face");
    EXPECT_EQ(o.pointCount(), 35u);
    EXPECT_EQ(o.findMap(MAP_TYPE_MORF, "Smile")->countValues(0, 35), 6u) << "row 1 but its middle vertex";
    EXPECT_EQ(o.findMap(MAP_TYPE_MORF, "Blink")->countValues(0, 35), 7u);
    EXPECT_EQ(o.findMap(MAP_TYPE_MORF, "JawOpen")->countValues(0, 35), 7u);
    std::string text;
    std::vector<uint8_t> bin;
    // Attributes, the node tree and animations are looked up in the file's own JSON, since the
    // checks on the object above cover layers, points and maps.
    ASSERT_TRUE(host::UnpackGlb(scene, text, bin));
    const Json json = Json::parse(text);
    const Json &prim = json["meshes"][0]["primitives"][0];
    for (const char *attribute : {"NORMAL", "TANGENT", "TEXCOORD_0"}) EXPECT_TRUE(prim["attributes"].contains(attribute));
    EXPECT_TRUE(prim["targets"][0].contains("NORMAL"));
    EXPECT_EQ(json["nodes"][0]["children"], Json::array({1}));
    EXPECT_EQ(json["animations"][0]["channels"][0]["target"]["path"], "weights");
}

// Target names are the keys by which targets become maps, so two cases matter: no name, where one
// is made up from the target's index, and the same name twice within a mesh, which is refused. The
// same name in two different meshes is fine and gives one map, as "Wave" shows in the first test.
TEST(GltfRead, UnnamedTargetsGetShownNamesAndDuplicateNamesAreRefused) {
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    // Dropping `extras` takes `targetNames` with it. The made-up names count from 0 within the
    // mesh, not over the file.
    host::ObjectFile file = Read(Edited(glb, [](Json &j) { j["meshes"][1].erase("extras"); }));
    EXPECT_NE(file.object().findMap(MAP_TYPE_MORF, "(target 0)"), nullptr);
    EXPECT_NE(file.object().findMap(MAP_TYPE_MORF, "(target 1)"), nullptr);
    const std::vector<std::string> info = host::GltfInfoLines(file.gltf);
    EXPECT_NE(std::find(info.begin(), info.end(), "    target 1 has no name: shown as '(target 1)'"), info.end());
    // The made-up names must not leak into the file. Both sides start from the same edit, so the
    // comparison is byte for byte.
    EXPECT_EQ(Encode(file), Edited(glb, [](Json &j) { j["meshes"][1].erase("extras"); })) << "unchanged: written as read";

    host::ObjectFile refused;
    std::string error;
    // Index 1 is "Blink" in the first mesh, so the edit leaves it with "Smile" at both 0 and 1.
    EXPECT_FALSE(host::ReadObjectBytes(Edited(glb, [](Json &j) { j["meshes"][0]["extras"]["targetNames"][1] = "Smile"; }),
                                       refused, error));
    EXPECT_NE(error.find("two morph targets named 'Smile'"), std::string::npos) << error;
}

TEST(GltfRead, RefusesWhatItCannotReadOrWriteFaithfully) {
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    // One refusal: `edit` is applied to a new copy of the sample's JSON, and `message` is a part
    // of the expected error, not the whole of it.
    struct Case {
        const char *label;
        std::function<void(Json &)> edit;
        const char *message;
    };
    // The cases are independent of one another. In the last, the sample's own binary chunk is
    // buffer 0, so the buffer pushed by the edit becomes the "buffer 1" of the message.
    const std::vector<Case> cases = {
        {"quantised positions", [](Json &j) { j["accessors"][0]["componentType"] = 5122; }, "declares KHR_mesh_quantization"},
        {"draco", [](Json &j) { j["extensionsUsed"] = {"KHR_draco_mesh_compression"}; }, "Draco"},
        {"unknown required", [](Json &j) { j["extensionsUsed"] = {"XYZ_warp"}; j["extensionsRequired"] = {"XYZ_warp"}; },
         "requires the extension XYZ_warp"},
        {"a buffer file, from bytes with no folder", [](Json &j) { j["buffers"].push_back({{"uri", "more.bin"}, {"byteLength", 4}}); },
         "buffer 1: its file 'more.bin' cannot be found: a file read from standard input has no folder"},
    };
    for (const Case &c : cases) {
        host::ObjectFile out;
        std::string error;
        EXPECT_FALSE(host::ReadObjectBytes(Edited(glb, c.edit), out, error)) << c.label;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
    }
    host::ObjectFile out;
    std::string error;
    // A glTF JSON file reads as the same object, whatever its name, when its
    // buffer is a data: URI; the JSON of a .glb, whose buffer is its binary
    // chunk, is refused.
    std::string text;
    std::vector<uint8_t> bin;
    ASSERT_TRUE(host::GlbAsGltf(glb, "", text, bin, error)) << error;
    // Only the text is passed on, not `bin`, so this read succeeds only if the JSON carries the
    // buffer's bytes itself.
    ASSERT_TRUE(host::ReadObjectBytes(std::vector<uint8_t>(text.begin(), text.end()), out, error)) << error;
    ExpectSameObject(Read(glb).object(), out.object(), "the sample as a .gltf");
    // JsonOf drops the binary chunk, which leaves a buffer with neither a uri nor bytes behind it.
    text = JsonOf(glb).dump();
    EXPECT_FALSE(host::ReadObjectBytes(std::vector<uint8_t>(text.begin(), text.end()), out, error));
    EXPECT_NE(error.find("buffers[0] has no uri"), std::string::npos) << error;
    // An unused, not required extension goes through.
    EXPECT_TRUE(host::ReadObjectBytes(Edited(glb, [](Json &j) { j["extensionsUsed"] = {"XYZ_warp"}; j["extras"] = {{"k", 1}}; }),
                                      out, error)) << error;
}

// 500 meshes of 100 vertices, each with a target of its own: every map holds
// values on its own mesh's points only, so the maps cost what those points do
// (held dense over the object, they would cost 500 times the object; the
// benchmark bench_gltf_scenes measures 1,000 to 4,000 such meshes).
TEST(GltfRead, ManyMeshesWithTargetsOfTheirOwnCostWhatTheirPointsCost) {
    host::GlbSpec spec;
    for (int k = 0; k < 500; ++k) {
        host::GlbMeshSpec mesh;
        host::GlbPrimitiveSpec p;
        host::GlbTargetSpec t;
        for (int i = 0; i < 100; ++i) {
            p.positions.insert(p.positions.end(), {float(i), float(k), 0.0f});
            t.values.insert(t.values.end(), {0.0f, 0.5f, 0.0f});
        }
        p.targets = {t};
        mesh.primitives = {p};
        // The names must differ, T0 to T499: targets that share a name across meshes would merge
        // into one map and the test would no longer have 500 of them.
        mesh.targetNames = {"T" + std::to_string(k)};
        spec.meshes.push_back(mesh);
    }
    host::ObjectFile file = Read(host::BuildGlb(spec));
    const host::Object &o = file.object();
    ASSERT_EQ(o.maps.size(), 500u);
    std::size_t held = 0;
    for (const host::VertexMap &map : o.maps) {
        // A compact map lists its points in `heldPoints` and leaves the dense arrays `values` and
        // `present` empty.
        ASSERT_TRUE(map.compact) << map.name;
        EXPECT_TRUE(map.values.empty() && map.present.empty()) << map.name;
        held += map.heldPoints.size();
    }
    // 500 maps of 100 points hold 50,000 entries, one per point of the object. Dense maps would
    // need 500 times 50,000, or 25 million.
    EXPECT_EQ(held, o.pointCount());
    const host::VertexMap *last = o.findMap(MAP_TYPE_MORF, "T499");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->heldPoints.front(), 499u * 100u) << "on its own mesh's points";
    // valueAt takes the object's point number, here 49,907, also on a compact map. It is not an
    // index into `heldPoints`.
    EXPECT_EQ(last->valueAt(499 * 100 + 7)[1], 0.5f);
}

// A node's transform is no warning of the reader: morphhost says so where a
// command takes a centre or an axis in the mesh's own frame.
TEST(GltfRead, NodeScaleIsNoReaderWarning) {
    host::GlbSpec spec;
    host::GlbMeshSpec mesh;
    host::GlbPrimitiveSpec p;
    p.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.primitives = {p};
    spec.meshes = {mesh};
    spec.firstNodeScale = 100;
    host::ObjectFile file = Read(host::BuildGlb(spec));
    EXPECT_TRUE(file.gltf.warnings.empty());
}

// Covers three kinds of change in one write: a real edit, a map marked changed with its old
// values, and a value set to zero. The maps are edited by hand, so the test has to set `changed`
// itself.
TEST(GltfWrite, ChangedTargetsAreRewrittenAndTheRestKept) {
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    host::ObjectFile file = Read(glb);
    host::Object &o = file.object();
    // "Wave" changes on the first mesh only; "Blink" (sparse) is marked
    // changed but keeps its values; a value set to zero reads back as none.
    host::VertexMap *wave = o.findMap(MAP_TYPE_MORF, "Wave");
    // Indexing `values` directly, three floats per point, works on a dense map only. A compact one
    // must be expanded first, as "Fist" is further down.
    wave->values[0] = 5.0f;
    wave->changed = true;
    o.findMap(MAP_TYPE_MORF, "Blink")->changed = true;
    host::VertexMap *smile = o.findMap(MAP_TYPE_MORF, "Smile");
    // Elements 3 to 5 are the x, y and z of point 1. Its `present` mark stays set, so the writer
    // meets a value that is zero and reports it in its notes.
    std::fill_n(&smile->values[3], 3, 0.0f);
    smile->changed = true;
    host::ObjectWriteNotes notes;
    const std::vector<uint8_t> written = Encode(file, nullptr, &notes);
    KeepOutput("write-changed", written);
    ASSERT_EQ(notes.notes.size(), 1u);
    // `rfind` with position 0 is a starts-with test. Exactly one note is expected, so re-marking
    // "Blink" must not produce another.
    EXPECT_EQ(notes.notes[0].rfind("1 values written as zero", 0), 0u) << notes.notes[0];

    host::ObjectFile back = Read(written);
    EXPECT_EQ(Value(back.object(), "Wave", 0)[0], 5.0f);
    EXPECT_EQ(Value(back.object(), "Smile", 1), nullptr);
    smile->present[1] = 0;
    ExpectSameObject(o, back.object(), "read back");
    const Json before = JsonOf(glb), after = JsonOf(written);
    // The index comes from the JSON before the write and is looked up in the JSON after it, so
    // this checks that the original accessor is still sparse.
    const Json &blink = after["accessors"][before["meshes"][0]["primitives"][0]["targets"][1]["POSITION"].get<int>()];
    EXPECT_TRUE(blink.contains("sparse")) << "an unchanged sparse target stays sparse";
    EXPECT_EQ(after["meshes"][1], before["meshes"][1]) << "the second mesh's targets did not change";
    EXPECT_EQ(after["meshes"][0]["primitives"][0]["targets"][2], before["meshes"][0]["primitives"][0]["targets"][2]);
    // Target 2 of the first mesh is "Wave", after "Smile" and "Blink".
    const Json &waveAccessor = after["accessors"][after["meshes"][0]["primitives"][0]["targets"][2]["POSITION"].get<int>()];
    EXPECT_EQ(waveAccessor["max"][0].get<double>(), 5.0) << "max recomputed";
    std::string text;
    std::vector<uint8_t> binBefore, binAfter;
    ASSERT_TRUE(host::UnpackGlb(glb, text, binBefore) && host::UnpackGlb(written, text, binAfter));
    // Equal sizes show that nothing was appended to the chunk.
    EXPECT_EQ(binAfter.size(), binBefore.size()) << "dense targets are rewritten in place";
}

TEST(GltfWrite, AChangedSparseTargetIsWrittenSparse) {
    host::ObjectFile file = Read(host::BuildSampleGlb());
    host::VertexMap *blink = file.object().findMap(MAP_TYPE_MORF, "Blink");
    // Makes `values` cover the whole object, so that the point's offset can be used as an index
    // below.
    blink->expand(file.object().pointCount());
    // Index 11 is the z of point 3, which already has a value, so the number of values stays the
    // same.
    blink->values[3 * 3 + 2] = 4.0f;
    blink->changed = true;
    const std::vector<uint8_t> written = Encode(file);
    KeepOutput("write-changed-sparse", written);
    const Json j = JsonOf(written);
    const Json &a = j["accessors"][j["meshes"][0]["primitives"][0]["targets"][1]["POSITION"].get<int>()];
    // An accessor with `sparse` and no `bufferView` starts from zeros in glTF, so just the
    // displaced vertices are stored.
    EXPECT_TRUE(a.contains("sparse") && !a.contains("bufferView")) << a.dump();
    // Every third of this primitive's 30 vertices gives 10. The map's 20 values are spread over
    // two primitives.
    EXPECT_EQ(a["sparse"]["count"], 10);
    ExpectSameObject(file.object(), Read(written).object(), "read back");
}

// One point moved alone is no turn, scale or blend the writer can tell: its
// normals are kept, and a warning says so.
TEST(GltfWrite, MovedPositionsUpdateBoundsAndWarnAboutNormals) {
    host::ObjectFile file = Read(host::BuildSampleGlb());
    host::Object &o = file.object();
    // The y of point 0, which lies in the first layer. That is why the flag is set on layer 0.
    o.positions[1] = -7.0f;
    o.layers[0].pointsMoved = true;
    host::ObjectWriteNotes notes;
    const std::vector<uint8_t> written = Encode(file, nullptr, &notes);
    KeepOutput("write-moved", written);
    ASSERT_EQ(notes.warnings.size(), 1u);
    EXPECT_NE(notes.warnings[0].find("its normals and tangents were kept as they were"), std::string::npos)
        << notes.warnings[0];
    const Json j = JsonOf(written);
    // The accessor's `min` has to follow the new lowest y, because glTF requires bounds on
    // positions.
    EXPECT_EQ(j["accessors"][j["meshes"][0]["primitives"][0]["attributes"]["POSITION"].get<int>()]["min"][1].get<double>(), -7.0);
    EXPECT_EQ(Read(written).object().positions[1], -7.0f);
}

TEST(GltfWrite, NewAndRemovedMapsAddAndRemoveTargetsWithNamesAndWeights) {
    host::ObjectFile file = Read(host::BuildSampleGlb());
    host::Object &o = file.object();
    // "Fist" reaches the first mesh; "Blink" goes.
    host::VertexMap *fist = o.findMap(MAP_TYPE_MORF, "Fist");
    // "Fist" starts out on the second mesh's 16 points out of 76.
    EXPECT_TRUE(fist->compact) << "a map on few of the object's points is held compact";
    fist->expand(o.pointCount()); // as an edit that writes it does
    fist->values[0] = 0.25f;
    // Point 0 had no value in this map, so `present` has to be set along with the number.
    fist->present[0] = 1;
    fist->changed = true;
    // findMap returns a pointer into `maps`, and subtracting `data()` turns it into an index.
    // Erasing shifts the later maps, so `fist` must not be used after this.
    o.maps.erase(o.maps.begin() + (o.findMap(MAP_TYPE_MORF, "Blink") - o.maps.data()));
    const std::vector<uint8_t> written = Encode(file);
    KeepOutput("write-added-removed", written);
    const Json j = JsonOf(written);
    // The remaining targets keep their order and the new one goes last: Smile, Blink, Wave becomes
    // Smile, Wave, Fist.
    EXPECT_EQ(j["meshes"][0]["extras"]["targetNames"], Json({"Smile", "Wave", "Fist"}));
    // One weight per target, with 0 for the added one.
    EXPECT_EQ(j["meshes"][0]["weights"], Json({0.0, 0.0, 0.0}));
    // glTF wants the same number of targets on all primitives of a mesh, so the second primitive
    // gets "Fist" too, although the edit touched a point of the first.
    for (const Json &p : j["meshes"][0]["primitives"]) EXPECT_EQ(p["targets"].size(), 3u);
    host::ObjectFile back = Read(written);
    ExpectSameObject(o, back.object(), "read back");
}

TEST(GltfWrite, PrimitivesSharingAccessorsShareTheirPoints) {
    // The second primitive of "Head" uses the first one's vertices (other indices, say).
    const std::vector<uint8_t> glb = Edited(host::BuildSampleGlb(), [](Json &j) {
        Json &prims = j["meshes"][0]["primitives"];
        // Copies accessor indices, not vertex data, so both primitives now name the same
        // accessors.
        prims[1]["attributes"] = prims[0]["attributes"];
        prims[1]["targets"] = prims[0]["targets"];
    });
    host::ObjectFile file = Read(glb);
    host::Object &o = file.object();
    // 30 and not 60: shared vertices become points once.
    ASSERT_EQ(o.layers[0].pointCount, 30u);
    o.findMap(MAP_TYPE_MORF, "Smile")->values[1] = 2.0f;
    o.findMap(MAP_TYPE_MORF, "Smile")->changed = true;
    host::VertexMap *fist = o.findMap(MAP_TYPE_MORF, "Fist");
    EXPECT_TRUE(fist->compact) << "a map on few of the object's points is held compact";
    fist->expand(o.pointCount()); // as an edit that writes it does
    fist->values[0] = 0.25f;
    fist->present[0] = 1;
    fist->changed = true;
    const std::vector<uint8_t> written = Encode(file);
    KeepOutput("write-shared-primitives", written);
    const Json j = JsonOf(written);
    const Json &prims = j["meshes"][0]["primitives"];
    // Also holds for the added "Fist": were it written once per primitive, the two lists would
    // differ.
    EXPECT_EQ(prims[0]["targets"], prims[1]["targets"]) << "both primitives read the same targets";
    EXPECT_EQ(prims[0]["targets"].size(), 4u);
    ExpectSameObject(o, Read(written).object(), "read back");
}

TEST(GltfWrite, NodeWeightsFollowTargetsAndEverythingElseGoesThrough) {
    const std::vector<uint8_t> glb = Edited(host::BuildSampleGlb(), [](Json &j) {
        j["nodes"][0]["weights"] = {0.25, 0.5, 0.75};
        j["extensionsUsed"] = {"XYZ_unknown"};
        j["extras"] = {{"pipeline", "rig-7"}};
        j["materials"] = {{{"name", "Skin"}, {"extensions", {{"XYZ_unknown", {{"level", 3}}}}}}};
        j["meshes"][0]["primitives"][0]["material"] = 0;
    });
    host::ObjectFile file = Read(glb);
    host::Object &o = file.object();
    // "Blink" is target 1 of the first mesh, so the middle weight, 0.5, must go from the node and
    // the others must close up to 0.25, 0.75.
    o.maps.erase(o.maps.begin() + (o.findMap(MAP_TYPE_MORF, "Blink") - o.maps.data()));
    const std::vector<uint8_t> written = Encode(file);
    KeepOutput("write-node-weights", written);
    Json before = JsonOf(glb), after = JsonOf(written);
    EXPECT_EQ(after["nodes"][0]["weights"], Json({0.25, 0.75}));
    EXPECT_EQ(after["meshes"][0]["weights"], Json({0.0, 0.0}));
    // `accessors` and `bufferViews` are in this list as well: removing a target drops the
    // reference to its accessor but leaves the accessor in the file, so no other index has to be
    // renumbered.
    for (const char *key : {"extensionsUsed", "extras", "materials", "scenes", "scene", "asset", "accessors", "bufferViews"})
        EXPECT_EQ(after[key], before[key]) << key;
    EXPECT_EQ(after["meshes"][0]["primitives"][0]["material"], 0);
}

TEST(GltfWrite, MapsGltfCannotHoldAreRefused) {
    host::ObjectFile file = Read(host::BuildSampleGlb());
    // The map is refused for its type. Its three components are the same as a morph target's.
    file.object().addMap(MAP_TYPE_SPOT, "Pose", 3);
    std::string error;
    // Passing `error` keeps Encode from failing the test, and the empty result shows that a
    // refused write hands back no partial file.
    EXPECT_TRUE(Encode(file, &error).empty());
    EXPECT_NE(error.find("absolute morph map 'Pose'"), std::string::npos) << error;
}

// A binary chunk of more than a megabyte, its positions strided (16 bytes
// apart, 4 of them padding) and its target tight: both rewritten in place,
// across the blocks the writer copies the chunk in.
TEST(GltfWrite, InPlaceRewritesKeepEveryOtherByteOfALargeChunk) {
    const uint32_t n = 100000;
    // 28 bytes per vertex: 16 for the strided position and 12 for the target, 2,800,000 in all.
    // The positions come first and the target starts at byte 1,600,000.
    std::vector<uint8_t> bin(std::size_t(n) * 28);
    for (uint32_t i = 0; i < n; ++i) {
        const float p[3] = {float(i), float(i % 7), 0.5f}, d[3] = {0.25f, 0.0f, float(i % 3)};
        std::memcpy(&bin[std::size_t(i) * 16], p, 12);
        // The vertex number serves as a marker, so padding that is overwritten or shifted shows up
        // at a known vertex.
        std::memcpy(&bin[std::size_t(i) * 16 + 12], &i, 4); // padding, read by nothing
        std::memcpy(&bin[std::size_t(n) * 16 + std::size_t(i) * 12], d, 12);
    }
    const Json json = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"byteLength", bin.size()}}}},
        {"bufferViews", {{{"buffer", 0}, {"byteLength", n * 16}, {"byteStride", 16}},
                         {{"buffer", 0}, {"byteOffset", n * 16}, {"byteLength", n * 12}}}},
        {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", n}, {"type", "VEC3"}},
                       {{"bufferView", 1}, {"componentType", 5126}, {"count", n}, {"type", "VEC3"}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"targets", {{{"POSITION", 1}}}}}}},
                     {"extras", {{"targetNames", {"Lift"}}}}}}},
    };
    host::ObjectFile file = Read(host::PackGlb(json.dump(), bin));
    host::Object &o = file.object();
    for (float &v : o.positions) v += 1.0f;
    o.layers[0].pointsMoved = true;
    host::VertexMap *lift = o.findMap(MAP_TYPE_MORF, "Lift");
    lift->expand(o.pointCount());
    // A y of 0 becomes -0.0 here. ExpectSameObject compares bits, so the sign of that zero has to
    // survive the write.
    for (float &v : lift->values) v *= -2.0f;
    lift->changed = true;
    const std::vector<uint8_t> written = Encode(file);
    std::string text;
    std::vector<uint8_t> after;
    ASSERT_TRUE(host::UnpackGlb(written, text, after));
    ASSERT_EQ(after.size(), bin.size()) << "rewritten in place";
    for (uint32_t i = 0; i < n; ++i) {
        // ASSERT stops at the first damaged vertex instead of reporting up to 100,000 of them.
        ASSERT_EQ(std::memcmp(&after[std::size_t(i) * 16 + 12], &i, 4), 0) << "the padding of vertex " << i;
    }
    ExpectSameObject(o, Read(written).object(), "read back");
}

// With no map marked changed and no points marked moved, the result must equal the input byte for
// byte, JSON included.
TEST(GltfWrite, UnchangedFileIsWrittenAsRead) {
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    host::ObjectFile file = Read(glb);
    EXPECT_EQ(Encode(file), glb);
}

} // namespace
} // namespace gltftest
