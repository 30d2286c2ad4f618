// morphhost map and its session steps, the selections of one side of a plane
// and of a weight threshold, and `set centre selection` of the transforms,
// end to end on the sample object and on small two-layer objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "fixture.h"

using namespace mhtest;

namespace {

class MapsTest : public ThreeObjectsTest {
protected:
    // The object points `values` lists for the options (every layer in the foreground).
    std::vector<uint32_t> Selected(const std::string &object, const std::vector<std::string> &options) {
        std::vector<std::string> args = {"values", object, "lean", "--layers", "all"};
        args.insert(args.end(), options.begin(), options.end());
        Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<uint32_t> points;
        std::stringstream in(r.out);
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line)) points.push_back(uint32_t(std::stoul(line.substr(0, line.find(',')))));
        return points;
    }
};

// The maps of an object by type and name, each with its values per point.
using MapSet = std::vector<std::pair<std::string, std::vector<std::optional<Point>>>>;
MapSet Maps(const host::Object &object) {
    MapSet maps;
    for (const host::VertexMap &map : object.maps) {
        std::vector<std::optional<Point>> values;
        for (uint32_t p = 0; p < object.pointCount(); ++p) values.push_back(MapValue(object, map.type, map.name, p));
        maps.emplace_back(host::FourCcText(map.type) + " " + map.name, values);
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

// Each step, on the two-layer test object: the maps of the result are those
// of the input, changed as the step says and no more.
TEST_F(MapsTest, EachStepShapesTheMapsAndNothingElse) {
    const host::Object in = ReadObject(input).object;
    const std::size_t n = in.pointCount();
    auto valuesOf = [&](uint32_t type, const std::string &name) {
        std::vector<std::optional<Point>> values;
        for (uint32_t p = 0; p < n; ++p) values.push_back(MapValue(in, type, name, p));
        return values;
    };
    const std::vector<std::optional<Point>> none(n);
    struct Case {
        std::vector<std::string> step;
        std::vector<std::string> gone;                                            // maps removed
        std::vector<std::pair<std::string, std::vector<std::optional<Point>>>> added; // maps made
    };
    const Case cases[] = {
        {{"add", "obj.lwo", "MORF", "left side"}, {}, {{"MORF left side", none}}},
        {{"add", "obj.lwo", "SPOT", "smile"}, {}, {{"SPOT smile", none}}}, // free among SPOT maps
        {{"copy", "obj.lwo", "pose", "pose2"}, {}, {{"SPOT pose2", valuesOf(MAP_TYPE_SPOT, "pose")}}},
        {{"rename", "obj.lwo", "smile", "grin"}, {"MORF smile"}, {{"MORF grin", valuesOf(MAP_TYPE_MORF, "smile")}}},
        {{"delete", "obj.lwo", "pose"}, {"SPOT pose"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step[0] + " " + c.step.back());
        std::vector<std::string> args = {"map"};
        args.insert(args.end(), c.step.begin(), c.step.end());
        args.insert(args.end(), {"-o", "out.lwo"});
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadBytes(input), original);
        const host::Lwo2File out = ReadObject(dir.file("out.lwo"));
        MapSet expected = Maps(in);
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [&](const auto &m) {
                                          return std::find(c.gone.begin(), c.gone.end(), m.first) != c.gone.end();
                                      }),
                       expected.end());
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Maps(out.object), expected);
        EXPECT_EQ(out.object.positions, in.positions);
        // The new or renamed map is read back with three values a point.
        for (const auto &m : c.added) {
            const std::string name = m.first.substr(5);
            const host::VertexMap *map = out.object.findMap(m.first[0] == 'M' ? MAP_TYPE_MORF : MAP_TYPE_SPOT, name);
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->dimension, 3);
        }
    }
    // On the sample, a map held compact (24 values over 296 points) copied
    // and renamed in one session.
    WriteText(dir.file("script.txt"), "load sample.lwo\nmap copy Smile \"Smile 2\"\nmap rename Smile Grin\nsave out.lwo\n");
    ASSERT_EQ(Run({"session", "script.txt"}).status, 0);
    const host::Object sample = ReadObject(dir.file("sample.lwo")).object, out = ReadObject(dir.file("out.lwo")).object;
    EXPECT_EQ(out.findMap(MAP_TYPE_MORF, "Smile"), nullptr);
    for (uint32_t p = 0; p < sample.pointCount(); ++p) {
        EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "Smile 2", p), MapValue(sample, MAP_TYPE_MORF, "Smile", p)) << p;
        EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "Grin", p), MapValue(sample, MAP_TYPE_MORF, "Smile", p)) << p;
    }

    // Without an output, nothing is written and standard error says so.
    Result r = Run({"map", "add", "obj.lwo", "MORF", "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
}

TEST_F(MapsTest, AStepThatCannotBeDoneWritesNothing) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"add", "obj.lwo", "MORF", "smile"}, "the object has a MORF map 'smile' already"},
        {{"add", "obj.lwo", "TXUV", "x"}, "map type 'TXUV' is not MORF (relative) or SPOT (absolute)"},
        {{"add", "obj.lwo", "MORF", ""}, "a map needs a name"},
        {{"copy", "obj.lwo", "smile", "smile"}, "already"},
        {{"rename", "obj.lwo", "smiel", "grin"}, "map 'smiel' is not a MORF or SPOT map of the object (did you mean 'smile'?)"},
        {{"delete", "obj.lwo", "uv"}, "map 'uv' is not a MORF or SPOT map"},
        {{"delete", "obj.lwo", "smile", "pose"}, "'map delete MAP' takes 1 word, not 2"},
        {{"frob", "obj.lwo", "smile"}, "map step 'frob' is not add, copy, rename, delete or weight"},
        {{"weight", "obj.lwo", "smile", "0.5"}, "an LWO2 object holds no default weights"},
        {{"weight", "obj.lwo", "smile", "heavy"}, "weight 'heavy' is not a number"},
        {{"add", "missing.lwo", "MORF", "x"}, "'missing.lwo'"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"map"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "out.lwo"});
        Result r = Run(args);
        EXPECT_EQ(r.status, 3) << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"obj.lwo", "odd.lwo", "sample.lwo"})) << c.named;
    }
    // Two maps of one name: the type picks one.
    ASSERT_EQ(Run({"map", "add", "obj.lwo", "MORF", "pose", "-o", "two.lwo"}).status, 0);
    Result r = Run({"map", "delete", "two.lwo", "pose", "-o", "out.lwo"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("map 'pose' is both a SPOT and a MORF map; write SPOT:pose or MORF:pose"), std::string::npos)
        << r.err;
    ASSERT_EQ(Run({"map", "delete", "two.lwo", "SPOT:pose", "-o", "out.lwo"}).status, 0);
    const host::Object out = ReadObject(dir.file("out.lwo")).object;
    EXPECT_EQ(out.findMap(MAP_TYPE_SPOT, "pose"), nullptr);
    EXPECT_NE(out.findMap(MAP_TYPE_MORF, "pose"), nullptr);
    // The output is checked before the object is read.
    r = Run({"map", "add", "obj.lwo", "MORF", "x", "-o", "no/such/folder/out.lwo"});
    EXPECT_EQ(r.status, 3);
}

// A map made under the name of one renamed or deleted earlier in the same
// session starts empty: the old one's values in the file are not its own.
TEST_F(MapsTest, ANameFreedInASessionStartsEmptyWhenTakenAgain) {
    WriteText(dir.file("script.txt"),
              "load obj.lwo\n"
              "map rename smile \"grin\"\n"
              "map add MORF smile\n"
              "map delete pose\n"
              "map add SPOT pose\n"
              "map copy grin \"grin 2\"\n"
              "save out.lwo\n");
    Result r = Run({"session", "script.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const host::Object in = ReadObject(input).object, out = ReadObject(dir.file("out.lwo")).object;
    for (uint32_t p = 0; p < in.pointCount(); ++p) {
        EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "smile", p), std::nullopt) << p;
        EXPECT_EQ(MapValue(out, MAP_TYPE_SPOT, "pose", p), std::nullopt) << p;
        EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "grin", p), MapValue(in, MAP_TYPE_MORF, "smile", p)) << p;
        EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "grin 2", p), MapValue(in, MAP_TYPE_MORF, "smile", p)) << p;
    }
    // A bad step is found before anything runs; a step that fails against
    // the object ends the session with nothing written.
    WriteText(dir.file("bad.txt"), "load obj.lwo\nmap add MORF\nsave out2.lwo\n");
    r = Run({"session", "bad.txt"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("bad.txt:2: 'map add TYPE NAME' takes 2 words, not 1"), std::string::npos) << r.err;
    WriteText(dir.file("bad.txt"), "load obj.lwo\nmap delete ghost\nsave out2.lwo\n");
    r = Run({"session", "bad.txt"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("bad.txt:2: map 'ghost' is not a MORF or SPOT map"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir.file("out2.lwo")));
}

// A map renamed or copied into the name of a map deleted in the same
// session holds its own values when saved, not those of the deleted one.
TEST_F(MapsTest, AMapRenamedOrCopiedOverADeletedOneKeepsItsOwnValues) {
    WriteText(dir.file("script.txt"),
              "load sample.lwo\n"
              "map delete Bulge\n"
              "map rename Smile Bulge\n"
              "map delete Wave\n"
              "map copy Stretch Wave\n"
              "save out.lwo\n");
    Result r = Run({"session", "script.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const host::Object in = ReadObject(dir.file("sample.lwo")).object, out = ReadObject(dir.file("out.lwo")).object;
    for (uint32_t p = 0; p < in.pointCount(); ++p) {
        EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "Bulge", p), MapValue(in, MAP_TYPE_MORF, "Smile", p)) << p;
        // Stretch holds no value.
        EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "Wave", p), std::nullopt) << p;
    }
}

// An empty map added to a glTF object is kept as an empty target of every
// mesh (read back: a map of no values); filled by a run, it holds them.
TEST_F(MapsTest, AnEmptyMapAddedToAGltfObjectIsKept) {
    WriteBytes(dir.file("in.glb"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.glb"));
    Result r = Run({"map", "add", "in.glb", "MORF", "Grow", "-o", "out.glb"});
    ASSERT_EQ(r.status, 0) << r.err;
    Result info = Run({"info", "out.glb"});
    EXPECT_NE(info.out.find("  MORF \"Grow\": dimension 3, 0 values"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("mesh 1 (layer 2): 1 primitive, 3 targets"), std::string::npos) << info.out;
    WriteText(dir.file("filled.txt"), "load in.glb\nmap add MORF Grow\nlayers all\nrun Dedud_Aviv set mode relative; "
                                      "set src1 \"Smile\"; set src2 \"Wave\"; set dst1 \"Grow\"; accept\nsave out.glb\n");
    r = Run({"session", "filled.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    Result diff = Run({"diff", "in.glb", "out.glb"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_NE(diff.out.find("map MORF \"Grow\": only in B, "), std::string::npos) << diff.out;
}

// The documented session: two relative maps made and Dedud_Aviv run into them.
TEST_F(MapsTest, TheDocumentedSessionMakesTheDestinationsOfADedudAvivRun) {
    std::string script;
    for (const DocPage &page : DocPages())
        for (const std::string &each : DocSessionScripts(page))
            if (each.rfind("load examples/sample.lwo\nmap add ", 0) == 0) script = each;
    ASSERT_NE(script, "") << "the docs show the session";
    for (std::size_t at; (at = script.find("examples/sample.lwo")) != std::string::npos;)
        script.replace(at, 19, "sample.lwo");
    WriteText(dir.file("script.txt"), script);
    Result r = Run({"session", "script.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(MessageLines(r).empty()) << r.err;
    const host::Object in = ReadObject(dir.file("sample.lwo")).object, out = ReadObject(dir.file("out.lwo")).object;
    // The chain base, Tall, Flat, on every point: a missing absolute value
    // stands for the base position.
    auto shape = [&](const char *name, uint32_t p) {
        std::optional<Point> v = name ? MapValue(in, MAP_TYPE_SPOT, name, p) : std::nullopt;
        return v ? *v : Base(in, p);
    };
    for (uint32_t p = 0; p < in.pointCount(); ++p) {
        const Point base = shape(nullptr, p), tall = shape("Tall", p), flat = shape("Flat", p);
        const std::optional<Point> grow = MapValue(out, MAP_TYPE_MORF, "Grow", p),
                                   settle = MapValue(out, MAP_TYPE_MORF, "Settle", p);
        // The base shape is a value on every point; a pair of which neither
        // shape holds a value writes none.
        const bool inTall = MapValue(in, MAP_TYPE_SPOT, "Tall", p).has_value(),
                   inFlat = MapValue(in, MAP_TYPE_SPOT, "Flat", p).has_value();
        ASSERT_TRUE(grow.has_value()) << p;
        ASSERT_EQ(settle.has_value(), inTall || inFlat) << p;
        for (int k = 0; k < 3; ++k) {
            if (grow) {
                EXPECT_FLOAT_EQ((*grow)[k], tall[k] - base[k]) << p;
            }
            if (settle) {
                EXPECT_FLOAT_EQ((*settle)[k], flat[k] - tall[k]) << p;
            }
        }
    }
    EXPECT_EQ(out.positions, in.positions);
}

TEST_F(MapsTest, PlanesAndWeightThresholdsSelectTheirPoints) {
    const host::Object object = ReadObject(dir.file("odd.lwo")).object;
    const host::VertexMap &weight = *object.findMap(0x57474854u, "w");
    auto where = [&](auto keep) {
        std::vector<uint32_t> points;
        for (uint32_t p = 0; p < object.pointCount(); ++p)
            if (keep(&object.positions[p * 3], weight.valueAt(p))) points.push_back(p);
        return points;
    };
    using V = const float *;
    const struct {
        std::string spec;
        std::vector<uint32_t> points;
    } cases[] = {
        {"x>0", where([](V b, V) { return b[0] > 0; })},
        {"x>=0.1", where([](V b, V) { return b[0] >= 0.1; })},
        {"y<=0", where([](V b, V) { return b[1] <= 0; })},
        {"z<1.5", where([](V b, V) { return b[2] < 1.5; })},
        {"z>1e30", {1}},
        {"weight:w>0.5", {2, 3}},
        {"weight:w>=0.5", {1, 2, 3}},
        {"weight:w<0.5", {0}}, // point 4 holds no weight
        {"weight:w<=1", {0, 1, 2, 3}},
        {"3-4", {3, 4}},
    };
    for (const auto &c : cases) EXPECT_EQ(Selected("odd.lwo", {"--select", c.spec}), c.points) << c.spec;
    EXPECT_EQ(Selected("odd.lwo", {"--select", "weight:w>0.5"}).size(), 2u);

    // On the sample: the weight map's rows, and the two halves of the body.
    const host::Object sample = ReadObject(dir.file("sample.lwo")).object;
    Result r = Run({"info", "sample.lwo", "--select", "weight:Stiffness>0.5"});
    EXPECT_NE(r.out.find("selection: 40 points (layers 1,2, select weight:Stiffness>0.5)"), std::string::npos) << r.out;
    r = Run({"info", "sample.lwo", "--layers", "all", "--select", "x<0"});
    std::size_t left = 0;
    for (uint32_t p = 0; p < sample.pointCount(); ++p) left += sample.positions[p * 3] < 0;
    EXPECT_NE(r.out.find("selection: " + std::to_string(left) + " points (layers 1,2, select x<0)"), std::string::npos)
        << r.out;
}

TEST_F(MapsTest, BadSelectionsNameWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--select", "weight:ghost>0.5"}, "weight map 'ghost' is not a WGHT map of the object"},
        {{"--select", "weight:lean>0.5"}, "weight map 'lean' is not a WGHT map"},
        {{"--select", "weight:w"}, "needs a comparison"},
        {{"--select", "x>abc"}, "selection 'x>abc': threshold 'abc' is not a number"},
        {{"--select", "x>inf"}, "'inf' is not a number"},
        {{"--select", "left"}, "selection 'left' is not all, none, indices"},
        {{"--layers", "1,5", "--select", "5"},
         "point index '5' is beyond the 5 foreground points (layer 1: 3, layer 5: 2, counted layer after layer in the "
         "object's order)"},
        {{"--layers", "5", "--select", "2"}, "beyond the 2 foreground points (layer 5: 2,"},
        {{"--layers", "al"}, "layer 'al' is not a whole number"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"run", "SetAbsMorphVal", "odd.lwo", "-o", "out.lwo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Run(args);
        EXPECT_EQ(r.status, 3) << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(dir.file("out.lwo")));
    }
}

// "set centre selection" types what info --select prints: the same run with
// that centre typed by hand writes the same object, and another centre not.
TEST_F(MapsTest, TheSelectionCentreIsTheCentreInfoPrints) {
    const struct {
        std::string command, script; // the script after the centre
        std::vector<std::string> state;
    } cases[] = {
        {"Scale_Morph", "set map \"Tall\"; set scale 0.5; set centre C; set shape on; accept", {"--select", "x<0"}},
        {"Scale_Morph", "set all on; set per-axis on; set scales 2,1,0.5; set centre C; accept",
         {"--layers", "all", "--select", "weight:Stiffness>0.5"}},
        {"Ruzera_Vazar", "set map \"Flat\"; set axis z; set angle 30; set centre C; set shape on; accept",
         {"--layers", "2", "--select", "y>2.4"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command + " " + c.state.back());
        std::vector<std::string> info = {"info", "sample.lwo", "--json"};
        info.insert(info.end(), c.state.begin(), c.state.end());
        Result shown = Run(info);
        ASSERT_EQ(shown.status, 0) << shown.err;
        std::string error;
        const Json centre = ParseJson(shown.out, error)[0]["selection"]["bounds"]["centre"];
        ASSERT_EQ(centre.items.size(), 3u) << shown.out;
        char typed[128];
        std::snprintf(typed, sizeof typed, "%.17g,%.17g,%.17g", centre[0].number, centre[1].number,
                      centre[2].number);
        auto run = [&](const std::string &value, const std::string &out) {
            std::string script = c.script;
            script.replace(script.find("set centre C"), 12, "set centre " + value);
            std::vector<std::string> args = {"run", c.command, "sample.lwo", "--panel", script, "-o", out};
            args.insert(args.end(), c.state.begin(), c.state.end());
            Result r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return ReadBytes(dir.file(out));
        };
        const std::vector<uint8_t> selection = run("selection", "a.lwo"), byHand = run(typed, "b.lwo"),
                                   origin = run("0,0,0", "c.lwo");
        EXPECT_EQ(selection, byHand) << typed;
        EXPECT_NE(selection, origin) << "the centre makes a difference";
    }
    // With nothing selected there is no centre to type.
    Result r = Run({"run", "Scale_Morph", "sample.lwo", "--select", "none", "--panel", "set centre selection", "-o",
                    "out.lwo"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("(set centre selection): no point is selected, so the selection has no centre"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(dir.file("out.lwo")));
}

} // namespace
