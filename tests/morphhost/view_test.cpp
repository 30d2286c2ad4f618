// morphhost view end to end: the data a page holds, read back from the page
// the program wrote and checked against the object's own values (positions,
// polygons split into triangles, relative maps as displacements, absolute
// maps as positions minus the base, what is not shown), the before/after
// page's lines against morphhost diff, run --view, and the outputs' rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixture.h"
#include "host/gltf/gltf_build.h"
#include "host/lwo2/lwo2_build.h"
#include "host/object_file.h"

#include <nlohmann/json.hpp>

using namespace mhtest;

namespace {

std::vector<uint8_t> Base64Bytes(const std::string &text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue; // padding
        bits = (bits << 6) | uint32_t(v);
        if ((held += 6) >= 8) {
            held -= 8;
            out.push_back(uint8_t(bits >> held));
        }
    }
    return out;
}

template <class T>
std::vector<T> Words(const Json &text) {
    const std::vector<uint8_t> bytes = Base64Bytes(text.text);
    EXPECT_EQ(bytes.size() % 4, 0u);
    std::vector<T> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint32_t word = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                              uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        std::memcpy(&out[i], &word, 4);
    }
    return out;
}

// The text of the page's data block, as the page's script reads it.
std::string DataText(const std::string &page) {
    const std::string open = "<script type=\"application/json\" id=\"morphhost-data\">";
    const std::size_t begin = page.find(open);
    EXPECT_NE(begin, std::string::npos);
    if (begin == std::string::npos) return std::string();
    const std::size_t end = page.find("</script>", begin);
    return page.substr(begin + open.size(), end - begin - open.size());
}

Json PageData(const std::string &page) {
    std::string error;
    Json data = ParseJson(DataText(page), error);
    EXPECT_EQ(error, "");
    return data;
}

std::string ReadText(const std::string &path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

host::ObjectFile ReadFile(const std::string &path) {
    host::ObjectFile file;
    std::string error;
    EXPECT_TRUE(host::ReadObjectBytes(ReadBytes(path), file, error)) << error;
    return file;
}

const Json *MorphNamed(const Json &object, const std::string &name) {
    for (const Json &morph : object["morphs"].items)
        if (morph["name"].text == name) return &morph;
    return nullptr;
}

// Every mesh's positions, and every morph's displacements, are the object's
// own values: base positions as read; a relative map's value, or an
// absolute map's value minus the base, where a point holds one; zero
// elsewhere. Each morph's counts agree with the displacements.
void ExpectObjectValues(const Json &page, const host::Object &object) {
    ASSERT_EQ(page["meshes"].items.size(), object.layers.size());
    std::vector<std::size_t> moves(page["morphs"].items.size(), 0);
    std::vector<double> largest(moves.size(), 0);
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        SCOPED_TRACE("layer " + std::to_string(l));
        const Json &mesh = page["meshes"][l];
        const host::Layer &layer = object.layers[l];
        EXPECT_EQ(mesh["name"].text, layer.name);
        EXPECT_EQ(mesh["first"].number, layer.firstPoint);
        ASSERT_EQ(mesh["points"].number, layer.pointCount);
        const std::vector<float> positions = Words<float>(mesh["positions"]);
        ASSERT_EQ(positions.size(), std::size_t(layer.pointCount) * 3);
        EXPECT_EQ(std::memcmp(positions.data(), &object.positions[std::size_t(layer.firstPoint) * 3],
                              positions.size() * 4),
                  0);
        std::vector<bool> seen(moves.size(), false);
        for (const Json &target : mesh["targets"].items) {
            const std::size_t m = std::size_t(target["morph"].number);
            ASSERT_LT(m, moves.size());
            seen[m] = true;
            const Json &morph = page["morphs"][m];
            const uint32_t type = morph["type"].text == "SPOT" ? MAP_TYPE_SPOT : MAP_TYPE_MORF;
            const host::VertexMap *map = object.findMap(type, morph["name"].text);
            ASSERT_NE(map, nullptr) << morph["name"].text;
            const std::vector<float> deltas = Words<float>(target["deltas"]);
            ASSERT_EQ(deltas.size(), positions.size());
            for (uint32_t i = 0; i < layer.pointCount; ++i) {
                const std::size_t p = layer.firstPoint + i;
                const float *value = map->valueAt(p);
                for (int k = 0; k < 3; ++k) {
                    const float expected = !value ? 0.0f
                                           : type == MAP_TYPE_SPOT ? value[k] - object.positions[p * 3 + k]
                                                                   : value[k];
                    EXPECT_EQ(deltas[i * 3 + k], expected) << morph["name"].text << " point " << p;
                }
                const float *d = &deltas[i * 3];
                if (d[0] != 0 || d[1] != 0 || d[2] != 0) {
                    ++moves[m];
                    largest[m] = std::max(largest[m], std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] +
                                                                double(d[2]) * d[2]));
                }
            }
        }
        // A morph without a target on this mesh holds no value on its points.
        for (std::size_t m = 0; m < moves.size(); ++m) {
            if (seen[m]) continue;
            const Json &morph = page["morphs"][m];
            const host::VertexMap *map =
                object.findMap(morph["type"].text == "SPOT" ? MAP_TYPE_SPOT : MAP_TYPE_MORF, morph["name"].text);
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->countValues(layer.firstPoint, std::size_t(layer.firstPoint) + layer.pointCount), 0u)
                << morph["name"].text;
        }
    }
    for (std::size_t m = 0; m < moves.size(); ++m) {
        EXPECT_EQ(page["morphs"][m]["moves"].number, moves[m]) << page["morphs"][m]["name"].text;
        EXPECT_DOUBLE_EQ(page["morphs"][m]["largest"].number, largest[m]) << page["morphs"][m]["name"].text;
    }
}

bool HasNote(const Json &object, const std::string &part) {
    for (const Json &note : object["notes"].items)
        if (note.text.find(part) != std::string::npos) return true;
    return false;
}

class ViewTest : public ThreeObjectsTest {};

} // namespace

// An LWO2 object of two layers: faces of four and three points split into
// fans, a line and a bone left out and said so, a relative map spanning both
// layers (one of its values zero), an absolute map, and weight and UV maps
// that are not shown.
TEST_F(ViewTest, Lwo2ObjectsAreTheirOwnValuesInThePage) {
    host::Lwo2Builder b;
    b.tags({"Default"});
    const float pivot[3] = {0, 0, 0};
    b.layer(1, "Body", pivot, -1);
    const float body[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, 0.25f};
    b.points(body, 5);
    b.vmap("MORF", 3, "Lift", {0, 2, 3}, {0, 0.5f, 0, 0.1f, 0.2f, 0.3f, 0, 0, 0});
    b.vmap("SPOT", 3, "Pose", {1, 4}, {1, 0, -1, 0.75f, 2.5f, 0.25f});
    b.vmap("WGHT", 1, "Stiff", {0, 1}, {0.5f, 1});
    b.vmap("TXUV", 2, "UV", {0, 1, 2}, {0, 0, 1, 0, 1, 1});
    b.pols("FACE", {{0, 1, 2, 3}, {1, 2, 4}, {0, 4}});
    b.pols("BONE", {{0, 1}});
    b.layer(2, "Head", pivot, -1);
    const float head[] = {0, 3, 0, 1, 3, 0, 0, 4, 1};
    b.points(head, 3);
    b.vmap("MORF", 3, "Lift", {2}, {0, 0, -0.5f});
    b.pols("FACE", {{2, 1, 0}});
    WriteBytes(dir.file("two.lwo"), b.finish());

    Result run = Run({"view", "two.lwo", "-o", "two.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = ReadText(dir.file("two.html"));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("The MIT License"), std::string::npos) << "three.js's licence is in the page";
    const Json data = PageData(page);
    ASSERT_EQ(data["objects"].items.size(), 1u);
    EXPECT_FALSE(data.has("diff"));
    const Json &object = data["objects"][0];
    EXPECT_EQ(object["format"].text, "LWO2");
    EXPECT_EQ(object["points"].number, 8);
    const host::ObjectFile file = ReadFile(dir.file("two.lwo"));
    ExpectObjectValues(object, file.object());

    EXPECT_EQ(Words<uint32_t>(object["meshes"][0]["triangles"]), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 1, 2, 4}));
    EXPECT_EQ(Words<uint32_t>(object["meshes"][1]["triangles"]), (std::vector<uint32_t>{2, 1, 0}));
    ASSERT_EQ(object["morphs"].items.size(), 2u);
    const Json *lift = MorphNamed(object, "Lift"), *pose = MorphNamed(object, "Pose");
    ASSERT_TRUE(lift && pose);
    EXPECT_EQ((*lift)["type"].text, "MORF");
    EXPECT_EQ((*lift)["moves"].number, 3) << "the zero value moves nothing";
    EXPECT_EQ((*lift)["weight"].number, 0);
    EXPECT_EQ((*pose)["type"].text, "SPOT");
    // Pose on point 4 is (0.75, 2.5, 0.25) over a base of (0.5, 2, 0.25).
    EXPECT_EQ(Words<float>(object["meshes"][0]["targets"][1]["deltas"])[12], 0.25f);
    EXPECT_TRUE(HasNote(object, "weight map \"Stiff\"")) << run.err;
    EXPECT_TRUE(HasNote(object, "UV map \"UV\""));
    EXPECT_TRUE(HasNote(object, "layer 1 \"Body\": 1 polygon of fewer than 3 points"));
    EXPECT_TRUE(HasNote(object, "1 polygon of type BONE"));
}

// A glTF mesh of an indexed primitive and one without indices (its
// triangles counted from its own first point), a strip, a primitive of
// lines left out, and the file's default weights as the morphs' weights.
TEST_F(ViewTest, GltfObjectsAreTheirOwnValuesInThePage) {
    host::GlbSpec spec;
    host::GlbMeshSpec mesh;
    mesh.name = "Face";
    mesh.targetNames = {"Smile", "Blink"};
    mesh.weights = {0.25f, 1};
    host::GlbPrimitiveSpec indexed;
    indexed.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    indexed.indices = {0, 1, 2, 0, 2, 3};
    indexed.targets = {{{0, 0.5f, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0}, false}, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false}};
    host::GlbPrimitiveSpec plain;
    plain.positions = {2, 0, 0, 3, 0, 0, 2, 1, 0};
    plain.targets = {{{0, 0, 0, 0, 0, 0, 0, 0, 0}, false}, {{0, -0.5f, 0, 0, 0, 0, 0, 0, 0}, true}};
    mesh.primitives = {indexed, plain};
    spec.meshes = {mesh};
    const std::vector<uint8_t> glb = host::BuildGlb(spec);
    WriteBytes(dir.file("face.glb"), glb);

    Result run = Run({"view", "face.glb", "-o", "face.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json data = PageData(ReadText(dir.file("face.html")));
    const Json &object = data["objects"][0];
    EXPECT_EQ(object["format"].text, "glTF");
    ExpectObjectValues(object, ReadFile(dir.file("face.glb")).object());
    EXPECT_EQ(Words<uint32_t>(object["meshes"][0]["triangles"]), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ((*MorphNamed(object, "Smile"))["weight"].number, 0.25);
    EXPECT_EQ((*MorphNamed(object, "Blink"))["weight"].number, 1);
    EXPECT_EQ((*MorphNamed(object, "Blink"))["moves"].number, 1);

    // The first primitive drawn as a strip (glTF's order of its triangles), and as lines.
    std::string json;
    std::vector<uint8_t> bin;
    ASSERT_TRUE(host::UnpackGlb(glb, json, bin));
    for (const auto &mode : std::vector<std::pair<int, std::vector<uint32_t>>>{
             {5, {0, 1, 2, 1, 0, 2, 2, 0, 2, 0, 3, 2, 4, 5, 6}}, {1, {4, 5, 6}}}) {
        nlohmann::json edited = nlohmann::json::parse(json);
        edited["meshes"][0]["primitives"][0]["mode"] = mode.first;
        WriteBytes(dir.file("mode.glb"), host::PackGlb(edited.dump(), bin));
        ASSERT_EQ(Run({"view", "mode.glb", "-o", "mode.html"}).status, 0);
        const Json moded = PageData(ReadText(dir.file("mode.html")));
        EXPECT_EQ(Words<uint32_t>(moded["objects"][0]["meshes"][0]["triangles"]), mode.second) << "mode " << mode.first;
        EXPECT_EQ(HasNote(moded["objects"][0], "1 primitive of points or lines"), mode.first == 1);
    }
}

// The before/after page of a run names what differs with the very lines
// of morphhost diff, and lists the morphs that differ.
TEST_F(ViewTest, BeforeAndAfterPagesSayWhatDiffSays) {
    Result run = Run({"run", "scale", input, "-o", "out.lwo", "--map", "smile", "--scale", "2", "--view", "run.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    Result diff = Run({"diff", input, "out.lwo"});
    ASSERT_EQ(diff.status, 1) << diff.err;
    const std::string page = ReadText(dir.file("run.html"));
    const Json data = PageData(page);
    ASSERT_EQ(data["objects"].items.size(), 2u);
    EXPECT_EQ(data["objects"][0]["name"].text, input);
    std::string lines;
    for (const Json &line : data["diff"]["lines"].items) lines += line.text + "\n";
    EXPECT_EQ(lines, diff.out);
    EXPECT_EQ(data["diff"]["summary"].text.find("morphs that differ: MORF \"smile\" (2 changed)"), 0u)
        << data["diff"]["summary"].text;
    ASSERT_EQ(data["diff"]["morphs"].items.size(), 1u);
    EXPECT_EQ(data["diff"]["morphs"][0]["name"].text, "smile");
    EXPECT_EQ(data["diff"]["morphs"][0]["type"].text, "MORF");
    ExpectObjectValues(data["objects"][0], ReadObject(input).object);
    ExpectObjectValues(data["objects"][1], ReadObject(dir.file("out.lwo")).object);

    // view of the two files writes the same data, but for the objects' names.
    ASSERT_EQ(Run({"view", input, "out.lwo", "-o", "pair.html"}).status, 0);
    const Json pair = PageData(ReadText(dir.file("pair.html")));
    EXPECT_EQ(pair["diff"]["summary"].text, data["diff"]["summary"].text);
    EXPECT_EQ(pair["objects"][1]["meshes"][0]["targets"][0]["deltas"].text,
              data["objects"][1]["meshes"][0]["targets"][0]["deltas"].text);

    Result same = Run({"view", input, input, "-o", "same.html"});
    ASSERT_EQ(same.status, 0) << same.err;
    const Json none = PageData(ReadText(dir.file("same.html")));
    EXPECT_EQ(none["diff"]["summary"].text, "nothing differs");
    EXPECT_TRUE(none["diff"]["lines"].items.empty());
}

// A map is the same map in two objects only by type and name: of a 'SPOT'
// and a 'MORF' map both named "smile" (the panel lists the 'MORF' one
// first), only the one that changed differs, in diff and on the page.
TEST_F(ViewTest, AMorfAndASpotOfOneNameAreTwoMorphs) {
    WriteBytes(dir.file("two.lwo"), SampleObject("smile"));
    Result run = Run({"run", "scale", "two.lwo", "--map", "smile", "--scale", "2", "-o", "out.lwo", "--view",
                      "run.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    Result diff = Run({"diff", "two.lwo", "out.lwo"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_EQ(diff.out, "map MORF \"smile\": 0 appeared, 0 vanished, 2 changed, largest change 0.5 (point 2)\n");
    const Json data = PageData(ReadText(dir.file("run.html")));
    EXPECT_EQ(data["diff"]["summary"].text, "morphs that differ: MORF \"smile\" (2 changed); largest change 0.5");
    ASSERT_EQ(data["diff"]["morphs"].items.size(), 1u);
    EXPECT_EQ(data["diff"]["morphs"][0]["type"].text, "MORF");
    EXPECT_EQ(data["diff"]["morphs"][0]["name"].text, "smile");
    std::vector<std::string> shown;
    for (const Json &morph : data["objects"][1]["morphs"].items) shown.push_back(morph["type"].text + ":" + morph["name"].text);
    EXPECT_EQ(shown, (std::vector<std::string>{"SPOT:smile", "MORF:smile"}));
}

// Two glTF objects that differ only in a mesh's default weights: the page
// says so in its summary too.
TEST_F(ViewTest, TheSummaryNamesAMeshThatDiffersOnlyInItsWeights) {
    WriteBytes(dir.file("a.glb"), host::BuildSampleGlb());
    ASSERT_EQ(Run({"map", "weight", "a.glb", "Smile", "0.5", "-o", "b.glb"}).status, 0);
    ASSERT_EQ(Run({"view", "a.glb", "b.glb", "-o", "pair.html"}).status, 0);
    const Json pair = PageData(ReadText(dir.file("pair.html")));
    EXPECT_EQ(pair["diff"]["summary"].text, "glTF meshes that differ: mesh 0 \"Head\" (default weights)");
}

// A map name cannot end the data block or open markup; the page still
// carries the name exactly.
TEST_F(ViewTest, NamesCannotBreakOutOfTheDataBlock) {
    const std::string name = "</script><script>alert(1)</script><!--";
    std::vector<LayerSpec> layers = {{1, name, {{0, 0, 0}, {1, 0, 0}}, {{"MORF", name, 3, {{0, {0, 1, 0}}}}}}};
    WriteBytes(dir.file("odd.lwo"), BuildLwo2(layers));
    ASSERT_EQ(Run({"view", "odd.lwo", "-o", "odd.html"}).status, 0);
    const std::string page = ReadText(dir.file("odd.html"));
    const std::string data = DataText(page);
    EXPECT_EQ(data.find('<'), std::string::npos);
    const Json parsed = PageData(page);
    EXPECT_EQ(parsed["objects"][0]["morphs"][0]["name"].text, name);
    EXPECT_EQ(parsed["objects"][0]["meshes"][0]["name"].text, name);
}

// The outputs: -o - is standard output, an object may come from standard
// input, nothing is written without -o, the page is none of the objects, and
// run --view takes one object.
TEST_F(ViewTest, PagesFollowTheOutputRules) {
    Result toStdout = Run({"view", "-", "-o", "-"}, input);
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(PageData(toStdout.out)["objects"][0]["name"].text, "<stdin>");
    ASSERT_EQ(Run({"view", input, "-o", "file.html"}).status, 0);
    EXPECT_EQ(PageData(ReadText(dir.file("file.html")))["objects"][0]["meshes"][0]["positions"].text,
              PageData(toStdout.out)["objects"][0]["meshes"][0]["positions"].text);

    struct Refused {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Refused> refused = {
        {{"view", input}, "view needs -o"},
        {{"view", input, "-o", input}, "is the object"},
        {{"view", "-", "-", "-o", "x.html"}, "standard input is named as more than one object"},
        {{"view", input, input, input, "-o", "x.html"}, ""},
        {{"view", "missing.lwo", "-o", "x.html"}, "missing.lwo"},
        {{"run", "scale", input, "sample.lwo", "--output-dir", "out", "--view", "x.html"}, "--view shows one object's run"},
        {{"run", "scale", input, "--view", input}, "is also an object file"},
        {{"run", "scale", input, "-o", "-", "--view", "-"}, "standard output cannot take the page"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.args[0] + " " + r.args.back());
        Result result = Run(r.args);
        EXPECT_EQ(result.status, 3) << result.err;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
        EXPECT_FALSE(Exists(dir.file("x.html")));
    }
    EXPECT_EQ(ReadBytes(input), original) << "the input is never touched";

    // Without -o, run --view writes the page alone.
    Result pageOnly = Run({"run", "scale", input, "--map", "smile", "--scale", "2", "--view", "only.html"});
    EXPECT_EQ(pageOnly.status, 0) << pageOnly.err;
    EXPECT_NE(pageOnly.err.find("only the page"), std::string::npos) << pageOnly.err;
    EXPECT_EQ(PageData(ReadText(dir.file("only.html")))["objects"].items.size(), 2u);
}

// glTF meshes stand where the file's scene puts them: each mesh's world
// matrix (its nodes' transforms, parent before child) is in the page; a mesh
// no node moves has none, and one that two nodes show is shown once, said.
TEST_F(ViewTest, GltfMeshesArePlacedByTheirNodes) {
    host::GlbSpec spec;
    for (const char *name : {"Moved", "Turned", "Still"}) {
        host::GlbMeshSpec mesh;
        mesh.name = name;
        host::GlbPrimitiveSpec triangle;
        triangle.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh.primitives = {triangle};
        spec.meshes.push_back(mesh);
    }
    std::string json;
    std::vector<uint8_t> bin;
    ASSERT_TRUE(host::UnpackGlb(host::BuildGlb(spec), json, bin));
    nlohmann::json edited = nlohmann::json::parse(json);
    ASSERT_EQ(edited["nodes"].size(), 3u);
    edited["nodes"][0]["translation"] = {3, 0, 0};
    // "Turned": a quarter turn about z, under a parent that doubles its size.
    edited["nodes"][1]["rotation"] = {0, 0, std::sqrt(0.5), std::sqrt(0.5)};
    edited["nodes"].push_back({{"name", "Parent"}, {"scale", {2, 2, 2}}, {"children", {1}}});
    edited["nodes"].push_back({{"name", "Again"}, {"mesh", 0}, {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1}}});
    edited["scenes"][0]["nodes"] = {0, 3, 2, 4};
    WriteBytes(dir.file("placed.glb"), host::PackGlb(edited.dump(), bin));

    Result run = Run({"view", "placed.glb", "-o", "placed.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json object = PageData(ReadText(dir.file("placed.html")))["objects"][0];
    auto matrix = [&](std::size_t mesh) {
        std::vector<double> m;
        for (const Json &v : object["meshes"][mesh]["matrix"].items) m.push_back(v.number);
        return m;
    };
    EXPECT_EQ(matrix(0), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}));
    const std::vector<double> turned = matrix(1), expected = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    ASSERT_EQ(turned.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(turned[i], expected[i], 1e-12) << i;
    EXPECT_FALSE(object["meshes"][2].has("matrix"));
    EXPECT_TRUE(HasNote(object, "shown once, where the first of its 2 nodes puts it"));
    // The object's own values stay as the file holds them.
    ExpectObjectValues(object, ReadFile(dir.file("placed.glb")).object());
}
