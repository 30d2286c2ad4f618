// morphhost info, values and diff end to end, on the bundled sample object
// and on a small two-layer object of awkward floats: their JSON and CSV read
// back to the same floats, and diff of each documented example's input and
// output names exactly what the example changed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fixture.h"
#include "host/lwo2/lwo2_build.h"

using namespace mhtest;

namespace {

// Where the object's maps of the same type and name differ: what diff must
// find, worked out here from the two objects read back.
struct Change {
    // Counts of points, not of numbers: appeared has a value just in the second object, vanished
    // just in the first, and changed has one in both that differs in at least one component.
    std::size_t appeared = 0, vanished = 0, changed = 0;
};
// The differences at tolerance zero. Both members at their defaults mean that diff must call the
// two objects the same.
struct Expected {
    std::size_t moved = 0;
    // A map's name alone is not a key, since maps of different types may share it, so the type's
    // text goes first. CheckDiffJson looks entries up by the same pair.
    std::map<std::pair<std::string, std::string>, Change> maps; // (type, name): only maps that differ
};

// Compares with ==, so 0 and -0 count as equal while a NaN differs even from itself. Both pointers
// must have `dimension` floats behind them.
bool SameValues(const float *a, const float *b, int dimension) {
    for (int k = 0; k < dimension; ++k)
        if (!(a[k] == b[k])) return false;
    return true;
}

// Walks points by index and stops at the shorter object, so surplus points of the longer one count
// nowhere. That suits a run that keeps the point count, as the documented examples are expected
// to.
Expected Differences(const host::Object &a, const host::Object &b) {
    Expected e;
    const std::size_t points = std::min(a.pointCount(), b.pointCount());
    for (std::size_t p = 0; p < points; ++p)
        if (!SameValues(&a.positions[p * 3], &b.positions[p * 3], 3)) ++e.moved;
    // Takes one map from each side, and at most one of them may be null: the dimension, type and
    // name come from `ma` when it is there, otherwise from `mb`.
    auto compare = [&](const host::VertexMap *ma, const host::VertexMap *mb) {
        const host::VertexMap &any = ma ? *ma : *mb;
        Change c;
        for (std::size_t p = 0; p < points; ++p) {
            // A missing map is treated as one without values, so a map just in the second object
            // counts all its values as appeared.
            const float *va = ma ? ma->valueAt(p) : nullptr, *vb = mb ? mb->valueAt(p) : nullptr;
            if (!va && vb) ++c.appeared;
            if (va && !vb) ++c.vanished;
            if (va && vb && !SameValues(va, vb, any.dimension)) ++c.changed;
        }
        // A map that one side lacks is recorded even if it holds no values and its three counts
        // are zero, because its presence is a difference in itself.
        if (c.appeared || c.vanished || c.changed || !ma || !mb)
            e.maps[{host::FourCcText(any.type), any.name}] = c;
    };
    // The first pass handles shared maps and those just in `a`; the second skips what `a` has, so
    // a shared map is not compared twice.
    for (const host::VertexMap &m : a.maps) compare(&m, b.findMap(m.type, m.name));
    for (const host::VertexMap &m : b.maps)
        if (!a.findMap(m.type, m.name)) compare(nullptr, &m);
    return e;
}

// Checks diff's JSON against the differences worked out from the objects.
void CheckDiffJson(const Json &diff, const Expected &expected, const std::string &label) {
    EXPECT_EQ(diff["same"].flag, expected.moved == 0 && expected.maps.empty()) << label;
    EXPECT_EQ(diff["points"]["moved"].number, double(expected.moved)) << label;
    // The equal count together with the lookup below catches a map that diff left out as well as
    // one it invented, as long as it lists none twice. The assertion leaves just this helper; the
    // calling test goes on.
    ASSERT_EQ(diff["maps"].items.size(), expected.maps.size()) << label;
    for (const Json &map : diff["maps"].items) {
        auto found = expected.maps.find({map["type"].text, map["name"].text});
        ASSERT_NE(found, expected.maps.end()) << label << ": diff names " << map["name"].text;
        EXPECT_EQ(map["appeared"].number, double(found->second.appeared)) << label << " " << map["name"].text;
        EXPECT_EQ(map["vanished"].number, double(found->second.vanished)) << label << " " << map["name"].text;
        EXPECT_EQ(map["changed"].number, double(found->second.changed)) << label << " " << map["name"].text;
    }
}

// The `morphhost run` examples of the README and docs/ on examples/sample.lwo
// that write an object.
std::vector<std::vector<std::string>> DocRunExamples() {
    std::vector<std::vector<std::string>> examples;
    for (const DocPage &page : DocPages())
        for (const DocCommand &command : DocCommands(page)) {
            // The space after run is part of the prefix, so other morphhost commands in the pages
            // are passed over.
            if (command.text.rfind("morphhost run ", 0) != 0) continue;
            // Not those shown with the warning their run ends with.
            if (std::any_of(command.output.begin(), command.output.end(),
                            [](const std::string &line) { return line.rfind("warning: ", 0) == 0; }))
                continue;
            std::vector<std::string> words = ShellWords(command.text);
            if (std::find(words.begin(), words.end(), "examples/sample.lwo") == words.end()) continue;
            // Without an output file there would be nothing for diff to compare with the sample.
            if (std::find(words.begin(), words.end(), "-o") == words.end()) continue;
            // Not those that read or write through the shell's redirections.
            if (std::find(words.begin(), words.end(), "<") != words.end()) continue;
            examples.push_back(words);
        }
    return examples;
}

class InspectTest : public ThreeObjectsTest {
protected:
    // Suits commands that must succeed. A diff that finds differences exits with 1, so tests
    // expecting some call Run and ParseJson themselves.
    Json RunJson(const std::vector<std::string> &args) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string error;
        Json json = ParseJson(r.out, error);
        EXPECT_EQ(error, "") << r.out;
        return json;
    }
};

float F(const Json &number) { return static_cast<float>(number.number); }

// The bounding box of the points as info must give it: floats that read
// back exactly, and the centre (min + max) / 2 exact in double.
void CheckBoundsJson(const host::Object &object, const std::vector<uint32_t> &points, const Json &bounds,
                     const std::string &label) {
    // No points means no box, so the JSON must hold null and not a box of zeros. The return also
    // protects points[0] below.
    if (points.empty()) {
        EXPECT_EQ(bounds.kind, Json::Null) << label;
        return;
    }
    for (int k = 0; k < 3; ++k) {
        // Starts from the first listed point and not from zero, which would stretch a box lying
        // wholly on one side of the origin.
        float lo = object.positions[points[0] * 3 + k], hi = lo;
        for (uint32_t p : points) {
            lo = std::min(lo, object.positions[p * 3 + k]);
            hi = std::max(hi, object.positions[p * 3 + k]);
        }
        EXPECT_EQ(F(bounds["min"][std::size_t(k)]), lo) << label << " axis " << k;
        EXPECT_EQ(F(bounds["max"][std::size_t(k)]), hi) << label << " axis " << k;
        // Both ends are widened before the addition, and the result is compared as a double
        // without going through F. Ends of -1 and 7 give 3.
        EXPECT_EQ(bounds["centre"][std::size_t(k)].number, (double(lo) + double(hi)) / 2) << label << " axis " << k;
    }
}

// Layer bounds and per-layer map counts as info must give them.
void CheckLayerJson(const host::Object &object, std::size_t l, const Json &layer, const std::string &label) {
    const host::Layer &expected = object.layers[l];
    EXPECT_EQ(layer["number"].number, expected.number) << label;
    EXPECT_EQ(layer["name"].text, expected.name) << label;
    EXPECT_EQ(layer["points"].number, expected.pointCount) << label;
    std::vector<uint32_t> points;
    // A layer's points are one unbroken run of object-wide indices, from firstPoint up to but not
    // including firstPoint + pointCount.
    for (uint32_t p = expected.firstPoint; p < expected.firstPoint + expected.pointCount; ++p) points.push_back(p);
    CheckBoundsJson(object, points, layer["bounds"], label);
    // Each layer is expected to list all the object's maps in the object's order, including those
    // with no value in that layer, which is why one index serves both sides.
    ASSERT_EQ(layer["maps"].items.size(), object.maps.size()) << label;
    for (std::size_t m = 0; m < object.maps.size(); ++m) {
        EXPECT_EQ(layer["maps"][m]["name"].text, object.maps[m].name) << label;
        // The count covers a half-open range of point indices, so neighbouring layers do not count
        // a shared boundary point twice.
        EXPECT_EQ(layer["maps"][m]["values"].number,
                  double(object.maps[m].countValues(expected.firstPoint, expected.firstPoint + expected.pointCount)))
            << label << " " << object.maps[m].name;
    }
}

TEST_F(InspectTest, InfoJsonGivesEveryLayerAndTheSelectionInFloatsThatReadBack) {
    for (const std::string name : {"sample.lwo", "odd.lwo", "obj.lwo"}) {
        SCOPED_TRACE(name);
        const host::Object object = ReadObject(dir.file(name)).object;
        Json all = RunJson({"info", name, "--json", "--layers", "all", "--select", "x>0"});
        // The JSON is an array with one element per object named on the command line. The
        // assertion stops the test before all[0] is read from an empty array.
        ASSERT_EQ(all.items.size(), 1u);
        const Json &info = all[0];
        EXPECT_EQ(info["object"].text, name);
        EXPECT_EQ(info["points"].number, double(object.pointCount()));
        ASSERT_EQ(info["layers"].items.size(), object.layers.size());
        for (std::size_t l = 0; l < object.layers.size(); ++l) CheckLayerJson(object, l, info["layers"][l], name);
        ASSERT_EQ(info["maps"].items.size(), object.maps.size());
        for (std::size_t m = 0; m < object.maps.size(); ++m) {
            EXPECT_EQ(info["maps"][m]["type"].text, host::FourCcText(object.maps[m].type));
            EXPECT_EQ(info["maps"][m]["dimension"].number, object.maps[m].dimension);
            EXPECT_EQ(info["maps"][m]["values"].number, double(object.maps[m].countValues(0, object.pointCount())));
        }
        // Works out the x>0 selection independently, over all layers as the command asks. The
        // comparison is strict, so a point at exactly x = 0 stays out.
        std::vector<uint32_t> right;
        for (uint32_t p = 0; p < object.pointCount(); ++p)
            if (object.positions[p * 3] > 0) right.push_back(p);
        const Json &selection = info["selection"];
        EXPECT_EQ(selection["select"].text, "x>0");
        EXPECT_EQ(selection["layers"].items.size(), object.layers.size());
        EXPECT_EQ(selection["points"].number, double(right.size()));
        // The same box rules apply to a selection as to a layer, including null when no point is
        // selected.
        CheckBoundsJson(object, right, selection["bounds"], name + " selection");

        // Without a selection asked for, none is shown.
        EXPECT_EQ(RunJson({"info", name, "--json"})[0]["selection"].kind, Json::Null);
    }
    // The text form says the same.
    Result r = Run({"info", "obj.lwo", "--select", "map:smile"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The centre 3,3,3 is (-1+7)/2, (-2+8)/2 and (-3+9)/2. The selection line names layers 1,2
    // although no --layers was given, so the default takes in both layers of this object.
    for (const char *line : {"  layer 1 \"base\": 4 points\n    bounds: -1,-2,-3 .. 7,8,9\n    centre: 3,3,3\n",
                             "    MORF \"smile\": 2 values\n", "  layer 2 \"extra\": 2 points\n    bounds: 0,0,0 .. 100,100,0\n",
                             "selection: 2 points (layers 1,2, select map:smile)\n  bounds: -1,-2,-3 .. 7,8,9\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// Map names are matched by case: smile exists in obj.lwo, while sample.lwo has Smile, which is
// offered as a suggestion but not used in its place.
TEST_F(InspectTest, InfoNamesTheObjectWhoseSelectionDoesNotResolve) {
    Result r = Run({"info", "obj.lwo", "sample.lwo", "--select", "map:smile", "--json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("morphhost: sample.lwo: selection map 'smile' is not in the object (did you mean 'Smile'?)"),
              std::string::npos)
        << r.err;
    // Standard output must still be a complete document although the run failed, so it is parsed
    // here directly; RunJson would demand status 0.
    std::string error;
    Json all = ParseJson(r.out, error);
    ASSERT_EQ(all.items.size(), 2u) << r.out;
    // The failure of the second object leaves the first one's selection in place, and the second
    // gets an element with an error text so that positions still match the arguments.
    EXPECT_EQ(all[0]["selection"]["points"].number, 2);
    EXPECT_EQ(all[1]["object"].text, "sample.lwo");
    EXPECT_NE(all[1]["error"].text.find("'smile'"), std::string::npos);
}

TEST_F(InspectTest, ValuesInCsvAndJsonReadBackToTheSameFloats) {
    struct Case {
        std::string object, map;
        std::vector<std::string> options;
        std::size_t points; // how many are listed
    };
    // The sample has 296 points, 200 of them in layer 1. Points without a value are listed too, so
    // the counts depend on --layers and --select and not on how full the map is. The range 0-29
    // includes both ends and gives 30.
    const Case cases[] = {
        {"sample.lwo", "Wave", {"--layers", "all"}, 296},
        {"sample.lwo", "Stiffness", {}, 296},
        {"sample.lwo", "Stiffness", {"--layers", "1"}, 200},
        {"sample.lwo", "MORF:Smile", {"--layers", "2", "--select", "0-29"}, 30},
        {"odd.lwo", "lean", {"--layers", "all"}, 5},
        {"odd.lwo", "w", {"--layers", "all", "--select", "weight:w>0"}, 4},
        {"obj.lwo", "uv", {}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object + " " + c.map);
        const host::Object object = ReadObject(dir.file(c.object)).object;
        // A colon at index 4 marks a four-character type in front: "MORF:Smile" becomes "Smile",
        // while "Wave" stays whole.
        const std::string name = c.map.find(':') == 4 ? c.map.substr(5) : c.map;
        // The lookup goes by name alone and keeps the last match, so a case must name a map whose
        // name is unique in its object.
        const host::VertexMap *map = nullptr;
        for (const host::VertexMap &m : object.maps)
            if (m.name == name) map = &m;
        ASSERT_NE(map, nullptr);
        std::vector<std::string> args = {"values", c.object, c.map};
        args.insert(args.end(), c.options.begin(), c.options.end());

        // CSV: one line a point, empty value fields where it holds none.
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::stringstream csv(r.out);
        std::string line;
        std::getline(csv, line);
        // The value columns follow the dimension: a weight of dimension 1 has plain value, a UV
        // has value1,value2 and a morph value1,value2,value3.
        std::string header = "point,layer,x,y,z";
        for (int k = 0; k < map->dimension; ++k)
            header += map->dimension == 1 ? ",value" : ",value" + std::to_string(k + 1);
        EXPECT_EQ(line, header);
        std::size_t rows = 0;
        while (std::getline(csv, line)) {
            ++rows;
            std::vector<std::string> fields;
            std::stringstream in(line);
            std::string field;
            while (std::getline(in, field, ',')) fields.push_back(field);
            // getline yields no field after a final comma. A point without a value in a map of
            // dimension 3 ends in three commas, which gives 7 fields; the one added here makes the
            // 8 that the next check wants.
            if (!line.empty() && line.back() == ',') fields.push_back("");
            ASSERT_EQ(fields.size(), 5u + std::size_t(map->dimension)) << line;
            // The point column is an index over the whole object, not within its layer, and so it
            // indexes positions and pointLayer directly. The bound is asserted before either is
            // read.
            const uint32_t p = uint32_t(std::stoul(fields[0]));
            ASSERT_LT(p, object.pointCount());
            // pointLayer holds a position in the layers array, whereas the column shows the
            // layer's own number, so the two must be linked through the array.
            EXPECT_EQ(std::stoi(fields[1]), object.layers[object.pointLayer[p]].number) << line;
            // strtof reads the text straight to a float, so the printed digits must identify
            // exactly the float stored.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(std::strtof(fields[2 + k].c_str(), nullptr), object.positions[p * 3 + k]) << line;
            // Null means the point has no value, which must show as empty fields and not as zeros:
            // a stored zero is a different thing.
            const float *value = map->valueAt(p);
            for (int k = 0; k < map->dimension; ++k) {
                if (!value) EXPECT_EQ(fields[5 + k], "") << line;
                else EXPECT_EQ(std::strtof(fields[5 + k].c_str(), nullptr), value[k]) << line;
            }
        }
        EXPECT_EQ(rows, c.points);

        // JSON: the same points, read as doubles and then as floats.
        args.insert(args.end(), {"--format", "json"});
        // The object, map and selection options are still in args, so this run must list the same
        // points as the CSV did.
        Json json = RunJson(args);
        EXPECT_EQ(json["map"]["name"].text, name);
        EXPECT_EQ(json["map"]["dimension"].number, map->dimension);
        ASSERT_EQ(json["points"].items.size(), c.points);
        for (const Json &point : json["points"].items) {
            const uint32_t p = uint32_t(point["point"].number);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(F(point["base"][std::size_t(k)]), object.positions[p * 3 + k]) << p;
            const float *value = map->valueAt(p);
            // The kind is asserted before any component is read. JSON marks a missing value with
            // null where CSV leaves the fields empty.
            ASSERT_EQ(point["value"].kind, value ? Json::Array : Json::Null) << p;
            if (value) {
                EXPECT_EQ(point["value"].items.size(), std::size_t(map->dimension)) << p;
            }
            // The test of `value` in the loop condition keeps a point without a value from being
            // dereferenced.
            for (int k = 0; value && k < map->dimension; ++k) EXPECT_EQ(F(point["value"][std::size_t(k)]), value[k]) << p;
        }
    }
    // The numbers are the short ones.
    Result r = Run({"values", "odd.lwo", "lean", "--select", "0"});
    // The whole text is compared because reading back would also accept longer forms such as
    // 0.100000001 for 0.1. The sign of -0 must survive as well, which == on floats cannot show.
    EXPECT_EQ(r.out, "point,layer,x,y,z,value1,value2,value3\n0,1,0.1,0.2,0.3,0.1,-0,1e-07\n");
}

TEST_F(InspectTest, ValuesRefusesWhatItCannotFind) {
    // The cases cover a misspelt map, an unknown format, a point index outside 0 to 5 and an
    // absent file. Each must end with status 3 and leave standard output empty, so that a caller
    // piping the CSV gets no partial table.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"values", "obj.lwo", "smiel"}, "map 'smiel' is not a map of the object (did you mean 'smile'?)"},
        {{"values", "obj.lwo", "smile", "--format", "xml"}, "format 'xml' is not csv or json"},
        {{"values", "obj.lwo", "smile", "--select", "9"}, "beyond the 6 foreground points"},
        {{"values", "missing.lwo", "smile"}, "'missing.lwo'"},
    };
    for (const auto &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 3) << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.named;
    }
}

TEST_F(InspectTest, DiffOfAnObjectWithItselfIsEmpty) {
    for (const std::string name : {"sample.lwo", "odd.lwo"}) {
        Result r = Run({"diff", name, name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        Json json = RunJson({"diff", name, name, "--json"});
        EXPECT_TRUE(json["same"].flag);
        EXPECT_TRUE(json["maps"].items.empty());
        // With nothing moved there is no largest move, so the field is null and not 0.
        EXPECT_EQ(json["points"]["largestMove"].kind, Json::Null);
    }
}

// Every example of the README and docs/ that writes the sample object, run
// as written, and diff of its input and output.
TEST_F(InspectTest, DiffOfEachDocumentedExampleNamesWhatItChanged) {
    const std::vector<std::vector<std::string>> examples = DocRunExamples();
    // Guards against a vacuous pass: if the pages were not found or their format changed, the loop
    // below would have nothing to run.
    ASSERT_GE(examples.size(), 9u);
    const host::Object in = ReadObject(dir.file("sample.lwo")).object;
    int changing = 0;
    // Takes a copy, since the words are rewritten below for the test's folder.
    for (std::vector<std::string> words : examples) {
        std::string label;
        for (const std::string &w : words) label += w + " ";
        SCOPED_TRACE(label);
        // Run supplies the program itself. After this words[0] is "run" and words[1] is the name
        // of the command, which the rounding check below relies on.
        words.erase(words.begin()); // morphhost
        // Points the paths at fixed names in the test's folder, so that the output can be found
        // whatever name the example gives it.
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "examples/sample.lwo") words[i] = "sample.lwo";
            if (i > 0 && words[i - 1] == "-o") words[i] = "out.lwo";
            if (i > 0 && words[i - 1] == "--report") words[i] = "report.json";
        }
        // The examples share one output name. Were the old file left, a run that wrote nothing
        // would be compared through the previous example's result.
        std::filesystem::remove(dir.file("out.lwo"));
        Result run = Run(words);
        ASSERT_LE(run.status, 1) << run.err;
        const Expected expected = Differences(in, ReadObject(dir.file("out.lwo")).object);
        const bool same = expected.moved == 0 && expected.maps.empty();
        // The roundings to millimetres (digit 4) find the values whole
        // already; every other example changes the sample.
        const bool rounding = words[1] == "round" || words[1] == "RozezEredaDaror";
        bool millimetres = false;
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            millimetres |= (words[i] == "--digit" && words[i + 1] == "4") ||
                           (words[i] == "--panel" && words[i + 1].find("set digit 4;") != std::string::npos);
        // Holds in both directions: a rounding at digit 4 must leave the sample alone, and any
        // other example must change it, so one that silently does nothing fails here.
        EXPECT_EQ(same, rounding && millimetres);
        changing += !same;

        Result text = Run({"diff", "sample.lwo", "out.lwo"});
        // As with the usual diff tools, status 0 means no difference and 1 means some; neither is
        // a failure of the run.
        EXPECT_EQ(text.status, same ? 0 : 1) << text.err;
        for (const auto &map : expected.maps)
            EXPECT_NE(text.out.find("map " + map.first.first + " \"" + map.first.second + "\": "), std::string::npos)
                << text.out;
        // The line about moved points must be present when a base position changed and absent
        // otherwise, so a morph edit that also shifted the base would show.
        EXPECT_EQ(text.out.find("points moved") != std::string::npos, expected.moved != 0) << text.out;
        Result json = Run({"diff", "sample.lwo", "out.lwo", "--json"});
        EXPECT_EQ(json.status, text.status);
        std::string error;
        CheckDiffJson(ParseJson(json.out, error), expected, label);
    }
    // Makes sure that enough of the examples gave diff something to report, and not just the ones
    // that leave the sample unchanged.
    EXPECT_GE(changing, 9);
}

// The mirror of the README changes each value of "Wave" by 0.1 (0.05 to
// -0.05): a tolerance at that change counts it as none, one below it not.
TEST_F(InspectTest, DiffToleranceCountsChangesAtOrBelowItAsNone) {
    Result r = Run({"run", "MorphModAnyAxis", "sample.lwo", "--panel",
                    "set map \"Wave\"; set operation multi; set x off; set z off; set force off; set factor-y -1; accept",
                    "-o", "out.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    Result json = Run({"diff", "sample.lwo", "out.lwo", "--json"});
    ASSERT_EQ(json.status, 1);
    std::string error;
    const double largest = ParseJson(json.out, error)["maps"][0]["largestChange"].number;
    // The largest change goes from 0.05 to -0.05, a distance of 0.1. The margin allows for those
    // values being stored as floats.
    EXPECT_NEAR(largest, 0.1, 1e-7);
    char at[40], below[40];
    // Seventeen significant digits carry a double through text unchanged. nextafter gives the
    // closest smaller double, so the two tolerances straddle the limit by the least possible step.
    std::snprintf(at, sizeof at, "%.17g", largest);
    std::snprintf(below, sizeof below, "%.17g", std::nextafter(largest, 0.0));
    // A change equal to the tolerance counts as none, and as no other map changed the whole diff
    // comes out the same.
    EXPECT_EQ(Run({"diff", "sample.lwo", "out.lwo", "--tolerance", at}).status, 0);
    Result above = Run({"diff", "sample.lwo", "out.lwo", "--tolerance", below});
    EXPECT_EQ(above.status, 1);
    EXPECT_NE(above.out.find("map MORF \"Wave\": 0 appeared, 0 vanished, 99 changed, largest change 0.1"),
              std::string::npos)
        << above.out;

    // Objects of other layers and point counts: said so.
    Result other = Run({"diff", "obj.lwo", "sample.lwo"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.out.find("layer 1: number 1 \"base\", 4 points in A, number 1 \"Body\", 200 points in B\n"),
              std::string::npos)
        << other.out;
    EXPECT_NE(other.out.find("points: 6 in A, 296 in B\n"), std::string::npos) << other.out;

    // Bad input must give 3 and not 1, or a script would take it for a difference found. A NaN
    // needs refusing by itself, since a comparison such as nan < 0 is false and would let it
    // through.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"diff", "sample.lwo", "missing.lwo"},
          std::vector<std::string>{"diff", "sample.lwo", "out.lwo", "--tolerance", "-1"},
          std::vector<std::string>{"diff", "sample.lwo", "out.lwo", "--tolerance", "nan"}}) {
        Result bad = Run(args);
        EXPECT_EQ(bad.status, 3) << args.back();
        EXPECT_EQ(bad.out, "");
    }
}

// What diff must not take for "the same": a value changed to NaN, a map of
// one type and name but of another dimension, a layer renamed. Each pair
// differs in that alone, the tolerance as large as it goes.
TEST_F(InspectTest, DiffCountsNaNsDimensionsAndLayerNames) {
    // Builds one layer of two points carrying the given map. Both objects of a pair come from
    // here, so they differ just in the arguments passed.
    auto object = [](const std::string &layerName, MapValues map) {
        LayerSpec layer{1, layerName, {{0, 0, 0}, {1, 1, 1}}, {}};
        layer.maps.push_back(map);
        return BuildLwo2({layer});
    };
    // Has a value at point 0 and none at point 1, which is why the expected lines name point 0.
    const MapValues morph{"MORF", "m", 3, {{0, {1, 0, 0}}}};
    struct Case {
        std::string what;
        std::vector<uint8_t> a, b;
        std::string line;
    };
    const Case cases[] = {
        {"a NaN", object("l", morph), object("l", {"MORF", "m", 3, {{0, {std::nanf(""), 0, 0}}}}),
         "map MORF \"m\": 0 appeared, 0 vanished, 1 changed, largest change inf (point 0)\n"},
        {"a dimension", object("l", {"RGBA", "c", 3, {{0, {1, 0, 0}}}}), object("l", {"RGBA", "c", 4, {{0, {1, 0, 0, 0}}}}),
         "map RGBA \"c\": 0 appeared, 0 vanished, 1 changed, largest change inf (point 0)\n"},
        {"a layer name", object("l", morph), object("k", morph),
         "layer 1: number 1 \"l\", 2 points in A, number 1 \"k\", 2 points in B\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir.file("a.lwo"), c.a);
        WriteBytes(dir.file("b.lwo"), c.b);
        // 1e300 is far beyond the difference of any two finite floats, yet still below infinity.
        // Reporting a NaN or an unequal dimension as an infinite change is what keeps it above
        // every finite tolerance.
        Result r = Run({"diff", "a.lwo", "b.lwo", "--tolerance", "1e300"});
        EXPECT_EQ(r.status, 1) << r.err;
        // Comparing the full output also shows that nothing else was reported for the pair.
        EXPECT_EQ(r.out, c.line);
    }
}

} // namespace

// With a tolerance, a relative morph's value that appeared or vanished near
// zero (as rounding leaves it) counts as none; an absolute morph's or a UV's
// does not, whatever its value: no value there is the base position, or none.
TEST_F(InspectTest, DiffToleranceTakesNearZeroRelativeValuesForNone) {
    auto Has = [](const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; };
    // The three points share one position in both files, so the maps alone can differ.
    const std::vector<float> p = {0, 0, 0};
    auto object = [&](std::vector<MapValues> maps) {
        return BuildLwo2({{1, "one", {p, p, p}, maps}});
    };
    // Against b.lwo, "m" loses its value at point 0, keeps the one at point 1 and gains one at
    // point 2. "s" and "uv" each lose a single value made of zeros.
    WriteBytes(dir.file("a.lwo"), object({{"MORF", "m", 3, {{0, {0.0001f, 0, 0}}, {1, {0, 0.5f, 0}}}},
                                          {"SPOT", "s", 3, {{0, {0, 0, 0}}}},
                                          {"TXUV", "uv", 2, {{2, {0, 0}}}}}));
    WriteBytes(dir.file("b.lwo"), object({{"MORF", "m", 3, {{1, {0, 0.5f, 0}}, {2, {0, -0.0002f, 0.0001f}}}},
                                          {"SPOT", "s", 3, {}},
                                          {"TXUV", "uv", 2, {}}}));
    struct Case {
        const char *tolerance;
        std::string morph; // the line of "m", "" when it is the same
    };
    // Size is judged by the largest component. At 0.0001 the vanished (0.0001, 0, 0) is dropped
    // but the appeared (0, -0.0002, 0.0001) stays because of its y; at 0.0002 both are dropped and
    // the line for "m" goes away.
    const Case cases[] = {
        {"0", "map MORF \"m\": 1 appeared, 1 vanished, 0 changed"},
        {"0.0001", "map MORF \"m\": 1 appeared, 0 vanished, 0 changed"}, // -0.0002 is beyond it
        {"0.0002", ""},
    };
    for (const Case &c : cases) {
        Result r = Run({"diff", "a.lwo", "b.lwo", "--tolerance", c.tolerance});
        // The status stays 1 even when "m" is the same, because the values lost from "s" and "uv"
        // count at all three tolerances.
        EXPECT_EQ(r.status, 1) << c.tolerance;
        EXPECT_EQ(Has(r.out, "map MORF \"m\""), !c.morph.empty()) << c.tolerance << "\n" << r.out;
        if (!c.morph.empty()) {
            // The line break right after the counts shows that no largest change is printed when
            // no value changed.
            EXPECT_TRUE(Has(r.out, c.morph + "\n")) << c.tolerance << "\n" << r.out;
        }
        // The lost value was 0,0,0 at a point whose base is 0,0,0, so nothing moves in space; it
        // is reported all the same.
        EXPECT_TRUE(Has(r.out, "map SPOT \"s\": 0 appeared, 1 vanished, 0 changed\n")) << c.tolerance << r.out;
        EXPECT_TRUE(Has(r.out, "map TXUV \"uv\": 0 appeared, 1 vanished, 0 changed\n")) << c.tolerance << r.out;
    }
}

// LWO2 discontinuous maps (VMAD: a UV per point of a polygon, at a seam) are
// compared entry by entry, keyed by point and polygon.
TEST_F(InspectTest, DiffComparesPolygonMaps) {
    // Entries: point, polygon, u, v.
    using Entries = std::vector<std::array<float, 4>>;
    // Builds a square of four points split into two triangles that share the edge between points 1
    // and 2, so those two points can hold a separate UV for each polygon.
    auto object = [](const Entries &entries) {
        host::Lwo2Builder b;
        b.tags({"Default"});
        const float pivot[3] = {0, 0, 0}, xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        b.layer(1, "one", pivot, -1);
        b.points(xyz, 4);
        b.pols("FACE", {{0, 1, 2}, {1, 3, 2}});
        // The chunk's fields go in the order a reader expects: type, dimension, name, then the
        // entries up to end(). It comes after the points and polygons whose indices it uses.
        b.begin("VMAD");
        b.id4("TXUV");
        // The dimension must match the two floats written for each entry below, or a reader would
        // lose its place in the chunk.
        b.u2(2);
        b.name("seam");
        for (const auto &e : entries) {
            // The indices travel in the same float array as the UV; numbers this small are exact
            // in a float, so the conversion loses nothing.
            b.vx(uint32_t(e[0]));
            b.vx(uint32_t(e[1]));
            b.f4(e[2]);
            b.f4(e[3]);
        }
        b.end();
        return b.finish();
    };
    // Between these two files the entry for point 0 is equal and that of point 1 on polygon 1
    // changes v from 0.5 to 1. Point 2 moves from polygon 0 to polygon 1, which counts as one
    // vanished and one appeared because the polygon is part of the key.
    WriteBytes(dir.file("a.lwo"), object({{0, 0, 0, 0}, {1, 1, 0.5f, 0.5f}, {2, 0, 1, 1}}));
    WriteBytes(dir.file("b.lwo"), object({{0, 0, 0, 0}, {1, 1, 0.5f, 1}, {2, 1, 1, 1}}));
    // Point 7 does not exist among the four points, whose indices run from 0 to 3.
    WriteBytes(dir.file("bad.lwo"), object({{7, 0, 0, 0}}));
    EXPECT_EQ(Run({"diff", "a.lwo", "a.lwo"}).status, 0);
    Result r = Run({"diff", "a.lwo", "b.lwo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "polygon map TXUV \"seam\": 1 appeared, 1 vanished, 1 changed, largest change 0.5 "
                     "(point 1, polygon 1)\n");
    std::string error;
    const Json json = ParseJson(Run({"diff", "a.lwo", "b.lwo", "--json"}).out, error);
    ASSERT_EQ(json["polygonMaps"].items.size(), 1u) << error;
    const Json &map = json["polygonMaps"][0];
    EXPECT_EQ(map["type"].text, "TXUV");
    EXPECT_EQ(map["name"].text, "seam");
    EXPECT_EQ(map["changed"].number, 1);
    // The place of the largest change takes two numbers here, as a point alone does not identify
    // an entry.
    EXPECT_EQ(map["largestChangePoint"].number, 1);
    EXPECT_EQ(map["largestChangePolygon"].number, 1);
    // A change within the tolerance is none; an entry that appeared is one still.
    EXPECT_EQ(Run({"diff", "a.lwo", "b.lwo", "--tolerance", "0.5"}).out,
              "polygon map TXUV \"seam\": 1 appeared, 1 vanished, 0 changed\n");
    // A point index past the layer is the file's fault, named.
    Result bad = Run({"diff", "a.lwo", "bad.lwo"});
    // A malformed object gives 3, the same status as a missing file. The message is checked for
    // the file, the chunk and the index, but not for the exact byte offset.
    EXPECT_EQ(bad.status, 3);
    EXPECT_NE(bad.err.find("'bad.lwo': VMAD chunk at byte"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("point index 7"), std::string::npos) << bad.err;
}
