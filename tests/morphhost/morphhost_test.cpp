// morphhost end to end: the built program runs as a subprocess on small
// objects; the tests check exit statuses, standard error, output files and
// the --report JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "fixture.h"
#include "host/lwo2/lwo2.h"
#include "platform/map_types.h"
#include "tools/morphhost/names/names.h"

using namespace mhtest;

namespace {

TEST_F(MorphhostTest, SetsSelectedPointsOfTheCurrentAbsoluteMorph) {
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose", "--select", "0,2",
                    "-o", "out.lwo", "--report", "report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(MessageLines(r).empty()) << r.err;
    EXPECT_EQ(ReadBytes(input), original) << "the input was modified";

    host::Lwo2File out = ReadObject(dir.file("out.lwo"));
    const host::Object &object = out.object;
    EXPECT_EQ(MapValue(object, MAP_TYPE_SPOT, "pose", 0), Base(object, 0));
    EXPECT_EQ(MapValue(object, MAP_TYPE_SPOT, "pose", 1), (Point{11, 11, 11})); // not selected
    EXPECT_EQ(MapValue(object, MAP_TYPE_SPOT, "pose", 2), Base(object, 2));     // gained a value
    EXPECT_EQ(MapValue(object, MAP_TYPE_SPOT, "pose", 3), std::nullopt);
    EXPECT_EQ(MapValue(object, MAP_TYPE_SPOT, "pose", 4), (Point{1, 1, 1}));    // background layer
    EXPECT_EQ(MapValue(object, MAP_TYPE_MORF, "smile", 2), (Point{0.5f, 0, 0}));
    EXPECT_EQ(MapValue(object, MAP_TYPE_CODE('T', 'X', 'U', 'V'), "uv", 3), (Point{1, 1}));

    Json report = ReadReport(dir.file("report.json"));
    EXPECT_EQ(report["command"].text, "SetAbsMorphVal");
    EXPECT_EQ(report["exitStatus"].number, 0);
    ASSERT_EQ(report["objects"].items.size(), 1u);
    const Json &run = report["objects"][0];
    EXPECT_EQ(run["input"].text, "obj.lwo");
    EXPECT_EQ(run["output"].text, "out.lwo");
    EXPECT_EQ(run["activationResult"].number, 0);
    EXPECT_EQ(run["exitStatus"].number, 0);
    EXPECT_EQ(run["state"]["currentMorph"]["name"].text, "pose");
    EXPECT_EQ(run["state"]["currentMorph"]["type"].text, "SPOT");
    EXPECT_EQ(run["state"]["selectedPoints"].number, 2);
    EXPECT_TRUE(run["messages"].kind == Json::Array && run["messages"].items.empty());
    ASSERT_EQ(run["edits"].items.size(), 1u);
    EXPECT_EQ(run["edits"][0]["selectionCode"].number, 1);
    EXPECT_EQ(run["edits"][0]["endCode"].number, 0);
    EXPECT_EQ(run["undoGroups"].kind, Json::Array);
    EXPECT_EQ(run["commandsExecuted"].kind, Json::Array);
    EXPECT_EQ(run["pointsMoved"].number, 0);
    EXPECT_EQ(run["valuesWritten"].number, 2);
    EXPECT_TRUE(run["hostFaults"].items.empty());
}

// The transforms look the current object up among the scene's objects by its
// file name: a loaded object carries the name it was read from.
TEST_F(MorphhostTest, TransformsFindTheLoadedObjectByItsName) {
    Result r = Run({"run", "Scale_Morph", "obj.lwo", "--panel", "set map \"smile\"; set scale 2; accept", "-o",
                    "out.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(MessageLines(r).empty()) << r.err;
    host::Lwo2File out = ReadObject(dir.file("out.lwo"));
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_MORF, "smile", 2), (Point{1, 0, 0}));
}

// Selection specs and foreground layers: which object points end up holding
// their base position in "pose".
TEST_F(MorphhostTest, SelectionSpecsAndLayersPickThePoints) {
    struct Case {
        std::vector<std::string> options;
        std::vector<uint32_t> reset; // object points whose value became the base position
    };
    const Case cases[] = {
        {{"--select", "all"}, {0, 1, 2, 3, 4, 5}},
        {{}, {0, 1, 2, 3, 4, 5}},                 // default: every point of every layer
        {{"--select", "none"}, {}},
        {{"--select", "1-3"}, {1, 2, 3}},
        {{"--select", "3-4"}, {3, 4}},            // indices run on into layer 2
        {{"--select", "map:pose"}, {0, 1, 4}},    // points holding a value in that map
        {{"--select", "map:smile"}, {2, 3}},
        {{"--layers", "1"}, {0, 1, 2, 3}},
        {{"--layers", "2"}, {4, 5}},
        {{"--layers", "2,1", "--select", "0,5"}, {0, 5}}, // indices follow object order
        {{"--layers", "1,2", "--select", "map:pose"}, {0, 1, 4}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose",
                                         "-o", "out.lwo"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string label;
        for (const std::string &o : c.options) label += o + " ";
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << label << r.err;
        host::Lwo2File out = ReadObject(dir.file("out.lwo"));
        host::Lwo2File in = ReadObject(input);
        for (uint32_t p = 0; p < 6; ++p) {
            bool reset = std::find(c.reset.begin(), c.reset.end(), p) != c.reset.end();
            auto expected = reset ? std::optional<Point>(Base(in.object, p))
                                  : MapValue(in.object, MAP_TYPE_SPOT, "pose", p);
            EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, "pose", p), expected) << label << "point " << p;
        }
    }
}

// Layer numbers are the file's: 0 is a layer like any other, numbers may
// come out of order with gaps, and two layers may share one. Every layer is
// in the foreground by default and reachable by its number (a shared number
// names every layer that has it), the transforms find their first
// foreground layer's pivot by its place in the object, and the numbers are
// named as the file has them and written back unchanged.
TEST_F(MorphhostTest, LayersGoByTheNumbersTheFileGivesThem) {
    auto layer = [](int number, const char *name, float x, std::vector<float> pivot) {
        LayerSpec spec{number, name, {{x, 0, 0}, {x, 1, 0}}, {}};
        spec.maps.push_back({"MORF", "bulge", 3, {{0, {1, 0, 0}}, {1, {0, 1, 0}}}});
        spec.pivot = pivot;
        return spec;
    };
    WriteBytes(dir.file("gaps.lwo"), BuildLwo2({layer(0, "front", 0, {1, 2, 3}), layer(5, "mid", 10, {10, 0, 0}),
                                                layer(2, "back", 20, {0, 0, 7})}));
    WriteBytes(dir.file("twice.lwo"), BuildLwo2({layer(1, "a", 0, {}), layer(1, "b", 10, {}), layer(3, "c", 20, {})}));
    struct Case {
        std::string file;
        std::vector<std::string> options;
        std::vector<int> scaled;  // the layers (by place) whose "bulge" values were doubled
        std::string named;        // how -v names the foreground
        std::vector<int> numbers; // the report's foreground layer numbers
    };
    const Case cases[] = {
        {"gaps.lwo", {}, {0, 1, 2}, "layers 0 \"front\" (2 points), 5 \"mid\" (2 points), 2 \"back\" (2 points)", {0, 5, 2}},
        {"gaps.lwo", {"--layers", "0"}, {0}, "layers 0 \"front\" (2 points)", {0}},
        {"gaps.lwo", {"--layers", "2,5"}, {1, 2}, "layers 2 \"back\" (2 points), 5 \"mid\" (2 points)", {2, 5}},
        {"twice.lwo", {"--layers", "1"}, {0, 1}, "layers 1 \"a\" (2 points), 1 \"b\" (2 points)", {1, 1}},
        {"twice.lwo", {"--layers", "3"}, {2}, "layers 3 \"c\" (2 points)", {3}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"run",     "Scale_Morph", c.file, "--map", "bulge", "--scale", "2",
                                         "--report", "r.json",     "-v",   "-o",    "out.lwo"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.file + " " + (c.options.empty() ? std::string("(every layer)") : c.options[1]));
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.file + " -> out.lwo: " + c.named + ": "), std::string::npos) << r.err;
        const host::Object in = ReadObject(dir.file(c.file)).object, out = ReadObject(dir.file("out.lwo")).object;
        ASSERT_EQ(out.layers.size(), in.layers.size());
        for (std::size_t l = 0; l < in.layers.size(); ++l) {
            EXPECT_EQ(out.layers[l].number, in.layers[l].number);
            EXPECT_EQ(out.layers[l].name, in.layers[l].name);
            const bool scaled = std::find(c.scaled.begin(), c.scaled.end(), int(l)) != c.scaled.end();
            const float f = scaled ? 2.0f : 1.0f;
            const uint32_t first = in.layers[l].firstPoint;
            EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "bulge", first), (Point{f, 0, 0})) << "layer " << l;
            EXPECT_EQ(MapValue(out, MAP_TYPE_MORF, "bulge", first + 1), (Point{0, f, 0})) << "layer " << l;
        }
        const Json state = ReadReport(dir.file("r.json"))["objects"][0]["state"];
        ASSERT_EQ(state["layers"].items.size(), c.numbers.size());
        for (std::size_t i = 0; i < c.numbers.size(); ++i) {
            EXPECT_EQ(state["layers"][i].number, c.numbers[i]);
            EXPECT_EQ(state["foreground"][i]["number"].number, c.numbers[i]);
        }
    }

    // The pivot preset is the first foreground layer's pivot: with layer 5
    // first, its points scale about 10,0,0.
    Result r = Run({"run", "Scale_Morph", "gaps.lwo", "--layers", "5,0", "--map", "bulge", "--scale", "2", "--preset",
                    "pivot", "--shape", "on", "-o", "out.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    const host::Object out = ReadObject(dir.file("out.lwo")).object;
    EXPECT_EQ(Base(out, 2), (Point{10, 0, 0})); // layer 5: 10,0,0 (the pivot) and 10,1,0
    EXPECT_EQ(Base(out, 3), (Point{10, 2, 0}));
    EXPECT_EQ(Base(out, 1), (Point{-10, 2, 0})); // layer 0's second point: 0,1,0
    Result missing = Run({"run", "Scale_Morph", "gaps.lwo", "--layers", "1", "--map", "bulge", "-o", "out.lwo"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("layer '1' is not in the object"), std::string::npos) << missing.err;
}

// map:NAME takes the points of every map of that name: here a 'SPOT' map on
// points 0 and 1 (and 4) and a 'MORF' map on points 2 and 3, both "smile";
// map:TYPE:NAME those of the one map of that type.
TEST_F(MorphhostTest, AMapSelectionTakesEveryMapOfItsName) {
    WriteBytes(dir.file("two.lwo"), SampleObject("smile"));
    const host::Object in = ReadObject(dir.file("two.lwo")).object;
    const std::pair<const char *, std::vector<uint32_t>> cases[] = {
        {"map:smile", {0, 1, 2, 3, 4}}, {"map:MORF:smile", {2, 3}}, {"map:SPOT:smile", {0, 1, 4}}};
    for (const auto &c : cases) {
        Result r = Run({"run", "SetAbsMorphVal", "two.lwo", "--current-morph", "SPOT:smile", "--select", c.first, "-o",
                        "out.lwo"});
        ASSERT_EQ(r.status, 0) << c.first << ": " << r.err;
        const host::Object out = ReadObject(dir.file("out.lwo")).object;
        for (uint32_t p = 0; p < 6; ++p) {
            const bool reset = std::find(c.second.begin(), c.second.end(), p) != c.second.end();
            EXPECT_EQ(MapValue(out, MAP_TYPE_SPOT, "smile", p), reset ? Base(in, p) : MapValue(in, MAP_TYPE_SPOT, "smile", p))
                << c.first << ", point " << p;
        }
    }
}

TEST_F(MorphhostTest, WarningGivesStatusOneAndAnUnchangedOutput) {
    // No current morph, then a relative one current: both warn.
    for (std::vector<std::string> extra : {std::vector<std::string>{},
                                           std::vector<std::string>{"--current-morph", "smile"}}) {
        std::vector<std::string> args = {"run", "SetAbsMorphVal", "obj.lwo", "-o", "out.lwo",
                                         "--report", "report.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        Result r = Run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(MessageLines(r), std::vector<std::string>{"warning: need sel AbsMorph"});
        EXPECT_EQ(ReadBytes(dir.file("out.lwo")), original) << "written unchanged";
        Json report = ReadReport(dir.file("report.json"));
        const Json &run = report["objects"][0];
        ASSERT_EQ(run["messages"].items.size(), 1u);
        EXPECT_EQ(run["messages"][0]["kind"].text, "warning");
        EXPECT_EQ(run["messages"][0]["text"].text, "need sel AbsMorph");
        EXPECT_EQ(run["messages"][0]["second"].kind, Json::Null);
        EXPECT_TRUE(run["edits"].items.empty());
        EXPECT_EQ(run["exitStatus"].number, 1);
    }
}

// Errors of the command line are found before anything runs: nothing at all
// is written. Errors of one object (it cannot be read, or the state does not
// resolve against it) leave that object unwritten; the report still says so.
TEST_F(MorphhostTest, UsageErrorsNameTheWordAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
        bool ofTheObject; // the object is refused; the report is written
    };
    const std::vector<std::string> run = {"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = run;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const Case cases[] = {
        {with({"--bogus"}), "--bogus", false},
        {with({"--select", "5-2"}), "'5-2'", false},
        {with({"--select", "1,x"}), "'x'", false},
        {with({"--layers", "1,,2"}), "''", false},
        {with({"--build", "abc"}), "'abc'", false},
        {with({"--build", "5000"}), "'5000'", false},
        {with({"--build", "1", "--build", "2"}), "--build", false},
        {with({"--major", "-1"}), "'-1'", false},
        {with({"--selection-mode", "face"}), "'face'", false},
        {with({"--module", "nothere.so"}), "nothere.so", false},
        {with({"--panel-file", "nothere.txt"}), "'nothere.txt'", false},
        {with({"-0", "x.lwo"}), "unknown option '-0'", false}, // not an object named "-0"
        {{"run", "NoSuchCommand", "obj.lwo"}, "'NoSuchCommand'", false},
        {{"frobnicate"}, "'frobnicate'", false},
        {with({"--select", "6"}), "'6' is beyond the 6 foreground points (layer 1: 4, layer 2: 2", true},
        {with({"--select", "map:ghost"}), "'ghost'", true},
        {with({"--select", "map:Pose"}), "selection map 'Pose' is not in the object (did you mean 'pose'?)", true},
        {{"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "poes"}, "(did you mean 'pose'?)", true},
        {with({"--layers", "7"}), "'7'", true},
        {{"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "ghost"}, "'ghost'", true},
        {{"run", "SetAbsMorphVal", "missing.lwo"}, "'missing.lwo': No such file or directory", true},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.lwo", "--report", "report.json"});
        Result r = Run(args);
        EXPECT_EQ(r.status, 3) << c.named << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << "message should name " << c.named << ": " << r.err;
        if (c.ofTheObject) {
            EXPECT_NE(r.err.find("morphhost: 'out.lwo' was not written"), std::string::npos) << r.err;
            EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"obj.lwo", "report.json"})) << c.named;
            Json report = ReadReport(dir.file("report.json"));
            EXPECT_EQ(report["objects"][0]["exitStatus"].number, 3) << c.named;
            EXPECT_FALSE(report["objects"][0]["written"].flag) << c.named;
            std::filesystem::remove(dir.file("report.json"));
        } else {
            EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"obj.lwo"}) << c.named << ": something was written";
        }
        EXPECT_EQ(ReadBytes(input), original);
    }
}

TEST_F(MorphhostTest, AnInputIsReplacedOnlyWhenNamedAsTheOutput) {
    // --output-dir onto the input's own folder would overwrite it: refused.
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose", "--output-dir", "."});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(ReadBytes(input), original);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"obj.lwo"});

    // Named with -o, it is replaced.
    r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose", "-o", "obj.lwo"});
    EXPECT_EQ(r.status, 0) << r.err;
    host::Lwo2File out = ReadObject(input);
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, "pose", 1), Base(out.object, 1));
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"obj.lwo"}) << "no temporary file is left";
}

// Each object of a batch is run and written on its own: a warning and an
// object that cannot be read do not keep the others from being written, the
// exit status is the worst, every message line names its object, and the
// report says object by object what is on disk.
TEST_F(MorphhostTest, BatchObjectsAreRunAndWrittenEachOnTheirOwn) {
    WriteBytes(dir.file("b.lwo"), SampleObject());
    WriteBytes(dir.file("c.lwo"), SampleObject("other")); // has no "pose": refused before its run
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "gone.lwo", "b.lwo", "c.lwo", "--current-morph", "pose",
                    "--output-dir", "out/new", "--report", "report.json"});
    EXPECT_EQ(r.status, 3) << r.err;
    std::vector<std::string> lines = r.errLines();
    auto at = [&](const std::string &prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(prefix) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    int first = at("[1/4] obj.lwo -> out/new/obj.lwo"), gone = at("morphhost: gone.lwo: cannot read 'gone.lwo': "),
        third = at("[3/4] b.lwo"), refused = at("morphhost: c.lwo: current morph 'pose'"), summary = at("4 objects");
    ASSERT_GE(first, 0) << r.err;
    EXPECT_LT(first, gone);
    EXPECT_LT(gone, third);
    EXPECT_LT(third, refused);
    EXPECT_LT(refused, summary);
    EXPECT_NE(lines[summary].find("2 written, 2 failed; exit status 3"), std::string::npos) << lines[summary];

    // The output folder was made, with its parent; the objects that ran are in it.
    EXPECT_EQ(ListDir(dir.file("out/new")), (std::vector<std::string>{"b.lwo", "obj.lwo"}));
    for (const char *name : {"out/new/obj.lwo", "out/new/b.lwo"}) {
        host::Lwo2File out = ReadObject(dir.file(name));
        EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, "pose", 1), Base(out.object, 1)) << name;
    }
    EXPECT_EQ(ReadBytes(input), original);

    Json report = ReadReport(dir.file("report.json"));
    const Json &objects = report["objects"];
    ASSERT_EQ(objects.items.size(), 4u);
    const char *outputs[] = {"out/new/obj.lwo", "out/new/gone.lwo", "out/new/b.lwo", "out/new/c.lwo"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(objects[i]["written"].flag, Exists(dir.file(outputs[i]))) << outputs[i];
    EXPECT_EQ(objects[0]["exitStatus"].number, 0);
    EXPECT_EQ(objects[1]["exitStatus"].number, 3);
    EXPECT_EQ(objects[3]["exitStatus"].number, 3);
    EXPECT_NE(objects[3]["error"].text.find("'pose'"), std::string::npos);
    EXPECT_FALSE(objects[3].has("state")) << "an object refused before its run has no run record";
    EXPECT_EQ(report["exitStatus"].number, 3);
    EXPECT_EQ(report["written"].number, 2);

    // A warning names its object; its object is still written.
    WriteBytes(dir.file("b.lwo"), SampleObject());
    r = Run({"run", "SetAbsMorphVal", "obj.lwo", "b.lwo", "--output-dir", "out2"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(MessageLines(r), (std::vector<std::string>{"warning: obj.lwo: need sel AbsMorph",
                                                         "warning: b.lwo: need sel AbsMorph"}));
    EXPECT_EQ(ListDir(dir.file("out2")), (std::vector<std::string>{"b.lwo", "obj.lwo"}));
}

TEST_F(MorphhostTest, CollidingOutputsAreRefusedBeforeAnythingRuns) {
    std::filesystem::create_directories(dir.file("one"));
    std::filesystem::create_directories(dir.file("two"));
    std::filesystem::create_directories(dir.file("out"));
    WriteBytes(dir.file("one/a.lwo"), original);
    WriteBytes(dir.file("two/a.lwo"), original);
    Result r = Run({"run", "SetAbsMorphVal", "one/a.lwo", "two/a.lwo", "--current-morph", "pose",
                    "--output-dir", "out"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("two/a.lwo"), std::string::npos) << r.err;
    EXPECT_TRUE(ListDir(dir.file("out")).empty());
}

TEST_F(MorphhostTest, ReportEscapesNamesFromTheObject) {
    const std::string name = "we\"ird\\name\t\x01";
    WriteBytes(input, SampleObject(name));
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", name, "--select", "map:" + name,
                    "--report", "report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json report = ReadReport(dir.file("report.json"));
    EXPECT_EQ(report["objects"][0]["state"]["currentMorph"]["name"].text, name);
    EXPECT_EQ(report["objects"][0]["output"].kind, Json::Null); // nothing is written without -o
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"obj.lwo", "report.json"}));
    EXPECT_NE(r.err.find("morphhost: no output named (-o FILE or --output-dir DIR): nothing was written"),
              std::string::npos)
        << r.err;
}

TEST_F(MorphhostTest, InfoListsLayersAndMaps) {
    Result r = Run({"info", "obj.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *line : {"points: 6", "layers: 2", "  layer 1 \"base\": 4 points", "  layer 2 \"extra\": 2 points",
                             "  SPOT \"pose\": dimension 3, 3 values", "  MORF \"smile\": dimension 3, 2 values",
                             "  TXUV \"uv\": dimension 2, 4 values"})
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;

    WriteText(dir.file("broken.lwo"), "FORM");
    r = Run({"info", "broken.lwo"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("'broken.lwo'"), std::string::npos) << r.err;
}

TEST_F(MorphhostTest, ListShowsTheModuleCommands) {
    Result r = Run({"list", "--names"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The module's commands in the order of its server table; extend as commands land.
    EXPECT_EQ(r.out, "Apply_Morphs\nDedud_Aviv\nDedud_Aviv2\nScale_Morph\nRuzera_Vazar\nSetAbsMorphVal\nRozezEredaDaror\nMorphModAnyAxis\n");
    // Without --names: each command's short name, name and what it does, one a line.
    Result table = Run({"list"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("  round      RozezEredaDaror  round relative morph values to a decimal digit\n"),
              std::string::npos)
        << table.out;
}

// ---- sessions ----

TEST_F(MorphhostTest, SessionRunsShareOneLoadAndSaveAtTheEnd) {
    WriteText(dir.file("script.txt"),
              "# two runs on one object\n"
              "load obj.lwo\n"
              "current-morph pose\n"
              "select 0\n"
              "run SetAbsMorphVal\n"
              "save first.lwo\n"
              "\n"
              "select 1\n"
              "run SetAbsMorphVal\n"
              "save second.lwo\n"
              "current-morph none\n"
              "run SetAbsMorphVal\n");
    Result r = Run({"session", "script.txt", "--report", "report.json"});
    EXPECT_EQ(r.status, 1) << r.err; // the last run warns
    EXPECT_EQ(MessageLines(r), std::vector<std::string>{"warning: need sel AbsMorph"});
    host::Lwo2File first = ReadObject(dir.file("first.lwo")), second = ReadObject(dir.file("second.lwo"));
    EXPECT_EQ(MapValue(first.object, MAP_TYPE_SPOT, "pose", 0), Base(first.object, 0));
    EXPECT_EQ(MapValue(first.object, MAP_TYPE_SPOT, "pose", 1), (Point{11, 11, 11}));
    EXPECT_EQ(MapValue(second.object, MAP_TYPE_SPOT, "pose", 0), Base(second.object, 0));
    EXPECT_EQ(MapValue(second.object, MAP_TYPE_SPOT, "pose", 1), Base(second.object, 1));
    EXPECT_EQ(ReadBytes(input), original);

    Json report = ReadReport(dir.file("report.json"));
    ASSERT_EQ(report["runs"].items.size(), 3u);
    EXPECT_EQ(report["runs"][0]["line"].number, 5);
    EXPECT_EQ(report["runs"][1]["state"]["selectedPoints"].number, 1);
    EXPECT_EQ(report["runs"][2]["exitStatus"].number, 1);
    EXPECT_EQ(report["exitStatus"].number, 1);
}

// A session that fails writes none of its saves, and still writes its
// report, with the error and the runs so far (as a failed run does): also
// one refused before anything ran, whose report holds no run.
TEST_F(MorphhostTest, FailedSessionWritesNothingButItsReport) {
    struct Case {
        std::string lastLines;
        std::string named;
        bool ran; // the failure came while running
    };
    const Case cases[] = {
        {"lod obj.lwo\n", "script.txt:4: unknown step 'lod' (did you mean 'load'?)", false}, // found before anything runs
        {"select 1-x\n", "script.txt:4:", false},
        {"run NoSuchCommand\n", "script.txt:4: unknown command 'NoSuchCommand'", false},
        {"load missing.lwo\n", "script.txt:4:", true}, // found while running
        {"current-morph ghost\nrun SetAbsMorphVal\n", "script.txt:5:", true},
    };
    for (const Case &c : cases) {
        WriteText(dir.file("script.txt"), "load obj.lwo\nrun SetAbsMorphVal\nsave first.lwo\n" + c.lastLines);
        std::filesystem::remove(dir.file("report.json"));
        Result r = Run({"session", "script.txt", "--report", "report.json"});
        EXPECT_EQ(r.status, 3) << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"obj.lwo", "report.json", "script.txt"})) << c.named;
        const Json report = ReadReport(dir.file("report.json"));
        EXPECT_NE(report["error"].text.find(c.named), std::string::npos) << report["error"].text;
        EXPECT_EQ(report["exitStatus"].number, 3);
        EXPECT_TRUE(report["written"].items.empty());
        if (c.ran) EXPECT_EQ(report["runs"][0]["exitStatus"].number, 1); // no current morph: a warning
        else EXPECT_TRUE(report["runs"].items.empty());
    }
}

} // namespace

namespace {

// Dedud_Aviv remembers its panel rows while the module stays loaded: in one
// session the second run, given no panel actions, repeats the first run's
// choice on the newly selected point; a fresh load starts with empty rows.
TEST_F(MorphhostTest, SessionCarriesRememberedPanelRowsBetweenRuns) {
    // Base shape as source 0 (#7), "pose" as absolute source row 0 (#33),
    // "smile" as destination row 0 (#47): smile = pose - base position.
    WriteText(dir.file("script.txt"),
              "load obj.lwo\n"
              "select 0\n"
              "run Dedud_Aviv set #7 1; set #33 \"pose\"; set #47 \"smile\"; accept\n"
              "select 1\n"
              "run Dedud_Aviv\n"
              "save out.lwo\n");
    Result r = Run({"session", "script.txt", "--report", "report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    host::Lwo2File out = ReadObject(dir.file("out.lwo"));
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_MORF, "smile", 0), (Point{9, 8, 7}));
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_MORF, "smile", 1), (Point{7, 6, 5})); // from the remembered rows
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_MORF, "smile", 2), (Point{0.5f, 0, 0}));
    Json report = ReadReport(dir.file("report.json"));
    const Json &second = report["runs"][1]["panels"][0];
    EXPECT_TRUE(second["accepted"].flag);
    EXPECT_EQ(second["controls"][33]["item"].text, "pose");
    EXPECT_EQ(second["controls"][47]["item"].text, "smile");

    // The same second run in a load of its own: nothing is remembered, so
    // the rows are empty and no value is written.
    WriteText(dir.file("fresh.txt"), "load obj.lwo\nselect 1\nrun Dedud_Aviv\nsave fresh.lwo\n");
    r = Run({"session", "fresh.txt"});
    EXPECT_LE(r.status, 1) << r.err;
    host::Lwo2File fresh = ReadObject(dir.file("fresh.lwo"));
    EXPECT_EQ(MapValue(fresh.object, MAP_TYPE_MORF, "smile", 1), std::nullopt);
}

// --show-panels prints the panel as it opens and as it closes, with the
// scripted user's changes in the closing print.
TEST_F(MorphhostTest, ShowPanelsPrintsEachPanelAtOpenAndClose) {
    Result r = Run({"run", "Dedud_Aviv", "obj.lwo", "--show-panels", "--panel", "set #33 \"pose\"; cancel",
                    "-o", "out.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t open = r.out.find("panel \"Dedud_Aviv\" opened");
    std::size_t close = r.out.find("panel \"Dedud_Aviv\" closed: cancelled");
    ASSERT_NE(open, std::string::npos) << r.out;
    ASSERT_NE(close, std::string::npos) << r.out;
    EXPECT_LT(open, close);
    EXPECT_EQ(r.out.find("#33 PopupControl \"\" = 1 \"pose\""), r.out.find("#33 PopupControl", close)) << r.out;
    // A reachable popup lists its items, so that the user can pick one by number.
    const std::size_t row = r.out.find("#33 PopupControl", open);
    const std::size_t items = r.out.find("\n      items: 0 \"-- None --\", 1 \"pose\"\n", row);
    EXPECT_EQ(items, r.out.find('\n', row)) << r.out;
    // Named controls show their names from the command's table.
    EXPECT_EQ(r.out.find("  [src1]\n", row), r.out.find('\n', row) - 8) << r.out;
    EXPECT_EQ(ReadBytes(dir.file("out.lwo")), original) << "a cancelled panel changes nothing";
}

TEST_F(MorphhostTest, PanelScriptErrorsNameTheWordAndWriteNothing) {
    struct Case {
        std::string script;
        std::string named;
    };
    const Case cases[] = {
        {"sett #1 2", "sett"},                  // does not parse: found before the run
        {"set #999 1", "#999"},                 // no such control: found by the scripted user
        {"set #33 \"no such map\"", "no item \"no such map\" (items: \"-- None --\", \"pose\")"},
    };
    for (const Case &c : cases) {
        Result r = Run({"run", "Dedud_Aviv", "obj.lwo", "--panel", c.script, "-o", "out.lwo"});
        EXPECT_EQ(r.status, 3) << c.script << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"obj.lwo"}) << c.script;
    }
}

} // namespace

namespace {

// Every kind of broken object file is refused with the chunk and byte offset
// at fault (other FORM files for what they are), and no output appears.
TEST_F(MorphhostTest, BrokenObjectsNameChunkAndOffsetAndWriteNothing) {
    // FORM header 12 bytes, LAYR at 12 (26 bytes), PNTS at 38 (32 bytes), VMAP at 70,
    // its first entry at 90.
    auto tiny = [](uint32_t index, int dimension) {
        LayerSpec layer{1, "L", {{0, 0, 0}, {1, 1, 1}}, {}};
        layer.maps.push_back({"SPOT", "pose", dimension, {{index, std::vector<float>(dimension, 1.0f)}}});
        return BuildLwo2({layer});
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> named;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = tiny(0, 3);
        b[11] = 'B';
        cases.push_back({"an older object", b, {"it is an LWOB object"}});
        b[8] = 'I', b[9] = 'L', b[10] = 'B', b[11] = 'M';
        cases.push_back({"a picture", b, {"a FORM file of type 'ILBM', not an LWO2 object"}});
    }
    {
        std::vector<uint8_t> b = tiny(0, 3);
        b.resize(b.size() - 5);
        cases.push_back({"truncated", b, {"FORM chunk at byte 0", "truncated"}});
    }
    {
        std::vector<uint8_t> b = tiny(0, 3);
        b[38 + 6] = 0x40; // PNTS length 0x4018
        cases.push_back({"length past the end", b, {"PNTS chunk at byte 38", "length 16408 runs past the end"}});
    }
    cases.push_back({"index past the points", tiny(2, 3),
                     {"VMAP chunk at byte 70", "point index 2 at byte 90", "past the layer's 2 points"}});
    cases.push_back({"morph of dimension 2", tiny(0, 2), {"VMAP chunk at byte 70", "dimension 2, not 3"}});

    for (const Case &c : cases) {
        WriteBytes(dir.file("bad.lwo"), c.bytes);
        Result r = Run({"run", "SetAbsMorphVal", "bad.lwo", "--current-morph", "pose", "-o", "out.lwo",
                        "--report", "report.json"});
        EXPECT_EQ(r.status, 3) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("cannot read 'bad.lwo': "), std::string::npos) << c.what << ": " << r.err;
        for (const std::string &part : c.named)
            EXPECT_NE(r.err.find(part), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"bad.lwo", "obj.lwo", "report.json"})) << c.what;
        EXPECT_FALSE(ReadReport(dir.file("report.json"))["objects"][0]["written"].flag);
        std::filesystem::remove(dir.file("report.json"));
    }
}

// Every target is checked before any command runs: one that cannot be
// written ends the run with status 3, names the target, and nothing is
// written, also in a batch whose other targets are fine.
TEST_F(MorphhostTest, UnwritableTargetsAreFoundBeforeAnythingRuns) {
    std::filesystem::create_directories(dir.file("out/b.lwo")); // a folder where an output goes
    WriteBytes(dir.file("b.lwo"), SampleObject());
    struct Case {
        std::vector<std::string> targets;
        std::string named;
    };
    const Case cases[] = {
        {{"-o", "out.lwo", "--report", "missing/report.json"}, "folder 'missing' of report 'missing/report.json' does not exist"},
        {{"-o", "missing/out.lwo", "--report", "report.json"}, "folder 'missing' of output 'missing/out.lwo' does not exist"},
        {{"-o", "out", "--report", "report.json"}, "output 'out' is a folder"},
        {{"-o", "out.lwo", "--report", "out.lwo"}, "report 'out.lwo' is also an object file"},
        {{"-o", "out.lwo", "--report", "obj.lwo"}, "report 'obj.lwo' is also an object file"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose"};
        args.insert(args.end(), c.targets.begin(), c.targets.end());
        Result r = Run(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"b.lwo", "obj.lwo", "out"})) << c.named;
        EXPECT_EQ(ReadBytes(input), original);
    }
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "b.lwo", "--current-morph", "pose", "--output-dir", "out",
                    "--report", "report.json"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("output 'out/b.lwo' is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(ListDir(dir.file("out")), std::vector<std::string>{"b.lwo"});
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"b.lwo", "obj.lwo", "out"}));
}

// ---- the bundled sample object ----

class SampleObjectTest : public MorphhostTest {
protected:
    void SetUp() override {
        WriteBytes(dir.file("sample.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
        sample = ReadObject(dir.file("sample.lwo"));
        ASSERT_EQ(sample.object.pointCount(), 296u);
    }
    // Tall - base position of a body point, as the difference commands write it.
    Point TallMinusBase(uint32_t point) const {
        Point tall = *MapValue(sample.object, MAP_TYPE_SPOT, "Tall", point), base = Base(sample.object, point);
        return {tall[0] - base[0], tall[1] - base[1], tall[2] - base[2]};
    }
    host::Lwo2File sample;
};

TEST_F(SampleObjectTest, SetAbsMorphValResetsTheSelectedPointsOfTall) {
    // Row 1, columns 0-9 hold "Tall" values; point 35 (column 15) holds none and gains one.
    Result r = Run({"run", "SetAbsMorphVal", "sample.lwo", "--current-morph", "Tall", "--select", "20-29,35",
                    "-o", "out.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    host::Lwo2File out = ReadObject(dir.file("out.lwo"));
    for (uint32_t p = 0; p < out.object.pointCount(); ++p) {
        const bool selected = (p >= 20 && p <= 29) || p == 35;
        auto expected = selected ? std::optional<Point>(Base(sample.object, p))
                                 : MapValue(sample.object, MAP_TYPE_SPOT, "Tall", p);
        EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, "Tall", p), expected) << "point " << p;
    }
    EXPECT_NE(MapValue(sample.object, MAP_TYPE_SPOT, "Tall", 20), Base(sample.object, 20)) << "a real change";
    EXPECT_EQ(out.object.positions, sample.object.positions);
}

// The command runs on after the toolkit refuses an action and warns of the
// mismatch the refusal left; the script's error is read first, then what the
// run showed, and nothing is written: alone, in a batch and in a session.
TEST_F(SampleObjectTest, AScriptErrorIsShownBeforeTheMessagesOfTheRunItSpoilt) {
    WriteText(dir.file("script.txt"), "load sample.lwo\nrun Dedud_Aviv set src1 \"Tal\"\nsave out.lwo\n");
    WriteBytes(dir.file("second.lwo"), ReadBytes(dir.file("sample.lwo")));
    const struct {
        std::vector<std::string> args;
        std::string where; // what the lines name first
    } cases[] = {
        {{"run", "Dedud_Aviv", "sample.lwo", "--panel", "set src1 \"Tal\"", "-o", "out.lwo"}, ""},
        {{"run", "Dedud_Aviv", "sample.lwo", "second.lwo", "--panel", "set src1 \"Tal\"", "--output-dir", "out"},
         "second.lwo: "},
        {{"session", "script.txt"}, "script.txt:2: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.where);
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 3) << r.err;
        std::vector<std::string> lines = r.errLines();
        auto error = std::find_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.rfind("morphhost: " + c.where + "panel script: ", 0) == 0;
        });
        ASSERT_NE(error, lines.end()) << r.err;
        EXPECT_NE(error->find("no item \"Tal\" (items: \"-- None --\", \"Tall\", \"Flat\")"), std::string::npos)
            << *error;
        const std::string warning = "warning: " + (c.args[0] == "run" ? c.where : "") +
                                    "Mismatch Src & Dest selection number";
        auto shown = std::find(lines.begin(), lines.end(), warning);
        ASSERT_NE(shown, lines.end()) << r.err;
        ASSERT_EQ(shown - error, 2) << r.err;
        EXPECT_EQ(error[1], "morphhost: " + (c.args[0] == "run" ? c.where : "") +
                                "the command ran on after the script's error and showed (its result was not written):");
        EXPECT_FALSE(Exists(dir.file("out.lwo")));
        EXPECT_FALSE(Exists(dir.file("out")) && !ListDir(dir.file("out")).empty());
    }
}

// One session, four runs: the state set by earlier lines (the current morph)
// and the panel rows remembered by the module carry over to later runs.
TEST_F(SampleObjectTest, SessionCarriesStateAndRememberedPanelRows) {
    WriteText(dir.file("script.txt"),
              "load sample.lwo\n"
              "current-morph Tall\n"
              "select 20-29\n"
              "run SetAbsMorphVal\n"
              "select 40-49\n"
              "run SetAbsMorphVal\n"
              "select 60-69\n"
              "run Dedud_Aviv set #7 1; set #33 \"Tall\"; set #47 \"Stretch\"; accept\n"
              "select 80-89\n"
              "run Dedud_Aviv\n"
              "save out.lwo\n");
    Result r = Run({"session", "script.txt", "--show-panels", "--report", "report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    host::Lwo2File out = ReadObject(dir.file("out.lwo"));
    for (uint32_t p = 0; p < 200; ++p) {
        const bool reset = (p >= 20 && p <= 29) || (p >= 40 && p <= 49);
        const bool diffed = (p >= 60 && p <= 69) || (p >= 80 && p <= 89);
        auto tall = reset ? std::optional<Point>(Base(sample.object, p))
                          : MapValue(sample.object, MAP_TYPE_SPOT, "Tall", p);
        EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, "Tall", p), tall) << "point " << p;
        std::optional<Point> stretch = MapValue(out.object, MAP_TYPE_MORF, "Stretch", p);
        ASSERT_EQ(stretch.has_value(), diffed) << "point " << p;
        if (!diffed) continue;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR((*stretch)[k], TallMinusBase(p)[k], 1e-6) << "point " << p;
    }
    // The second Dedud_Aviv panel opens with the first one's choices.
    const std::size_t second = r.out.find("panel \"Dedud_Aviv\" opened", r.out.find("closed: accepted"));
    ASSERT_NE(second, std::string::npos) << r.out;
    const std::string opening = r.out.substr(second, r.out.find("closed", second) - second);
    for (const char *line : {"#7 BoolButtonControl \"基本形状を参照する\" = 1 ", "#33 PopupControl \"\" = 1 \"Tall\" ",
                             "#47 PopupControl \"\" = 3 \"Stretch\" "})
        EXPECT_NE(opening.find(line), std::string::npos) << line << "\n" << opening;
    Json report = ReadReport(dir.file("report.json"));
    ASSERT_EQ(report["runs"].items.size(), 4u);
    EXPECT_EQ(report["runs"][1]["state"]["currentMorph"]["name"].text, "Tall");
    EXPECT_EQ(report["runs"][3]["panels"][0]["controls"][33]["item"].text, "Tall");
}

// The examples of morphhost help COMMAND, run on the sample object as
// in.lwo: each one runs cleanly, and each one that writes an object changes it.
TEST_F(SampleObjectTest, EveryHelpExampleRunsOnTheSampleObject) {
    WriteBytes(dir.file("in.lwo"), ReadBytes(dir.file("sample.lwo")));
    const std::vector<uint8_t> original = ReadBytes(dir.file("in.lwo"));
    for (const morphhost::CommandNames *table : morphhost::NameTables()) {
        for (const std::string &example : table->examples) {
            // Shell words: blanks split, single quotes group; "> FILE" is
            // standard output, which the harness keeps.
            std::vector<std::string> words(1);
            bool quoted = false;
            for (char c : example) {
                if (c == '\'') quoted = !quoted;
                else if (c == ' ' && !quoted) words.emplace_back();
                else words.back() += c;
            }
            ASSERT_FALSE(quoted) << example;
            ASSERT_EQ(words.front(), "morphhost") << example;
            words.erase(words.begin());
            const auto redirect = std::find(words.begin(), words.end(), ">");
            words.erase(redirect, words.end());
            std::filesystem::remove(dir.file("out.lwo"));
            Result r = Run(words);
            EXPECT_EQ(r.status, 0) << example << "\n" << r.err;
            const auto output = std::find(words.begin(), words.end(), "-o");
            if (output == words.end()) continue;
            ASSERT_NE(output + 1, words.end()) << example;
            std::vector<uint8_t> written(r.out.begin(), r.out.end());
            if (output[1] != "-") written = ReadBytes(dir.file(output[1]));
            EXPECT_FALSE(written.empty()) << example;
            EXPECT_NE(written, original) << example << ": the example changes nothing in the sample";
            EXPECT_EQ(ReadBytes(dir.file("in.lwo")), original) << example;
        }
    }
}

} // namespace
