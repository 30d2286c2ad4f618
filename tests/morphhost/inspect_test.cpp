// morphhost info, values and diff end to end, on the bundled sample object
// and on a small two-layer object of awkward floats: their JSON and CSV read
// back to the same floats, and diff of each README example's input and
// output names exactly what the example changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fixture.h"

using namespace mhtest;

namespace {

// Where the object's maps of the same type and name differ: what diff must
// find, worked out here from the two objects read back.
struct Change {
    std::size_t appeared = 0, vanished = 0, changed = 0;
};
struct Expected {
    std::size_t moved = 0;
    std::map<std::pair<std::string, std::string>, Change> maps; // (type, name): only maps that differ
};

bool SameValues(const float *a, const float *b, int dimension) {
    for (int k = 0; k < dimension; ++k)
        if (!(a[k] == b[k])) return false;
    return true;
}

Expected Differences(const host::Object &a, const host::Object &b) {
    Expected e;
    const std::size_t points = std::min(a.pointCount(), b.pointCount());
    for (std::size_t p = 0; p < points; ++p)
        if (!SameValues(&a.positions[p * 3], &b.positions[p * 3], 3)) ++e.moved;
    auto compare = [&](const host::VertexMap *ma, const host::VertexMap *mb) {
        const host::VertexMap &any = ma ? *ma : *mb;
        Change c;
        for (std::size_t p = 0; p < points; ++p) {
            const float *va = ma ? ma->valueAt(p) : nullptr, *vb = mb ? mb->valueAt(p) : nullptr;
            if (!va && vb) ++c.appeared;
            if (va && !vb) ++c.vanished;
            if (va && vb && !SameValues(va, vb, any.dimension)) ++c.changed;
        }
        if (c.appeared || c.vanished || c.changed || !ma || !mb)
            e.maps[{host::FourCcText(any.type), any.name}] = c;
    };
    for (const host::VertexMap &m : a.maps) compare(&m, b.findMap(m.type, m.name));
    for (const host::VertexMap &m : b.maps)
        if (!a.findMap(m.type, m.name)) compare(nullptr, &m);
    return e;
}

// Checks diff's JSON against the differences worked out from the objects.
void CheckDiffJson(const Json &diff, const Expected &expected, const std::string &label) {
    EXPECT_EQ(diff["same"].flag, expected.moved == 0 && expected.maps.empty()) << label;
    EXPECT_EQ(diff["points"]["moved"].number, double(expected.moved)) << label;
    ASSERT_EQ(diff["maps"].items.size(), expected.maps.size()) << label;
    for (const Json &map : diff["maps"].items) {
        auto found = expected.maps.find({map["type"].text, map["name"].text});
        ASSERT_NE(found, expected.maps.end()) << label << ": diff names " << map["name"].text;
        EXPECT_EQ(map["appeared"].number, double(found->second.appeared)) << label << " " << map["name"].text;
        EXPECT_EQ(map["vanished"].number, double(found->second.vanished)) << label << " " << map["name"].text;
        EXPECT_EQ(map["changed"].number, double(found->second.changed)) << label << " " << map["name"].text;
    }
}

// The README's `morphhost run` examples on examples/sample.lwo that write an
// object, their continued lines joined.
std::vector<std::vector<std::string>> ReadmeRunExamples() {
    std::vector<std::vector<std::string>> examples;
    std::stringstream in(ReadmeText());
    std::string line, joined;
    while (std::getline(in, line)) {
        if (!joined.empty() || line.rfind("morphhost run ", 0) == 0) joined += line;
        if (joined.empty()) continue;
        if (!joined.empty() && joined.back() == '\\') {
            joined.pop_back();
            continue;
        }
        std::vector<std::string> words = ShellWords(joined);
        joined.clear();
        if (std::find(words.begin(), words.end(), "examples/sample.lwo") == words.end()) continue;
        if (std::find(words.begin(), words.end(), "-o") == words.end()) continue;
        // Not those that read or write through the shell's redirections.
        if (std::find(words.begin(), words.end(), "<") != words.end()) continue;
        examples.push_back(words);
    }
    return examples;
}

class InspectTest : public ThreeObjectsTest {
protected:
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
    if (points.empty()) {
        EXPECT_EQ(bounds.kind, Json::Null) << label;
        return;
    }
    for (int k = 0; k < 3; ++k) {
        float lo = object.positions[points[0] * 3 + k], hi = lo;
        for (uint32_t p : points) {
            lo = std::min(lo, object.positions[p * 3 + k]);
            hi = std::max(hi, object.positions[p * 3 + k]);
        }
        EXPECT_EQ(F(bounds["min"][std::size_t(k)]), lo) << label << " axis " << k;
        EXPECT_EQ(F(bounds["max"][std::size_t(k)]), hi) << label << " axis " << k;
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
    for (uint32_t p = expected.firstPoint; p < expected.firstPoint + expected.pointCount; ++p) points.push_back(p);
    CheckBoundsJson(object, points, layer["bounds"], label);
    ASSERT_EQ(layer["maps"].items.size(), object.maps.size()) << label;
    for (std::size_t m = 0; m < object.maps.size(); ++m) {
        EXPECT_EQ(layer["maps"][m]["name"].text, object.maps[m].name) << label;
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
        std::vector<uint32_t> right;
        for (uint32_t p = 0; p < object.pointCount(); ++p)
            if (object.positions[p * 3] > 0) right.push_back(p);
        const Json &selection = info["selection"];
        EXPECT_EQ(selection["select"].text, "x>0");
        EXPECT_EQ(selection["layers"].items.size(), object.layers.size());
        EXPECT_EQ(selection["points"].number, double(right.size()));
        CheckBoundsJson(object, right, selection["bounds"], name + " selection");

        // Without a selection asked for, none is shown.
        EXPECT_EQ(RunJson({"info", name, "--json"})[0]["selection"].kind, Json::Null);
    }
    // The text form says the same.
    Result r = Run({"info", "obj.lwo", "--select", "map:smile"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *line : {"  layer 1 \"base\": 4 points\n    bounds: -1,-2,-3 .. 7,8,9\n    centre: 3,3,3\n",
                             "    MORF \"smile\": 2 values\n", "  layer 2 \"extra\": 2 points\n    bounds: 0,0,0 .. 100,100,0\n",
                             "selection: 2 points (layers 1, select map:smile)\n  bounds: -1,-2,-3 .. 7,8,9\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(InspectTest, InfoNamesTheObjectWhoseSelectionDoesNotResolve) {
    Result r = Run({"info", "obj.lwo", "sample.lwo", "--select", "map:smile", "--json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("morphhost: sample.lwo: selection map 'smile' is not in the object (did you mean 'Smile'?)"),
              std::string::npos)
        << r.err;
    std::string error;
    Json all = ParseJson(r.out, error);
    ASSERT_EQ(all.items.size(), 2u) << r.out;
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
    const Case cases[] = {
        {"sample.lwo", "Wave", {"--layers", "all"}, 296},
        {"sample.lwo", "Stiffness", {}, 200},
        {"sample.lwo", "MORF:Smile", {"--layers", "2", "--select", "0-29"}, 30},
        {"odd.lwo", "lean", {"--layers", "all"}, 5},
        {"odd.lwo", "w", {"--layers", "all", "--select", "weight:w>0"}, 4},
        {"obj.lwo", "uv", {}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object + " " + c.map);
        const host::Object object = ReadObject(dir.file(c.object)).object;
        const std::string name = c.map.find(':') == 4 ? c.map.substr(5) : c.map;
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
            if (!line.empty() && line.back() == ',') fields.push_back("");
            ASSERT_EQ(fields.size(), 5u + std::size_t(map->dimension)) << line;
            const uint32_t p = uint32_t(std::stoul(fields[0]));
            ASSERT_LT(p, object.pointCount());
            EXPECT_EQ(std::stoi(fields[1]), object.layers[object.pointLayer[p]].number) << line;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(std::strtof(fields[2 + k].c_str(), nullptr), object.positions[p * 3 + k]) << line;
            const float *value = map->valueAt(p);
            for (int k = 0; k < map->dimension; ++k) {
                if (!value) EXPECT_EQ(fields[5 + k], "") << line;
                else EXPECT_EQ(std::strtof(fields[5 + k].c_str(), nullptr), value[k]) << line;
            }
        }
        EXPECT_EQ(rows, c.points);

        // JSON: the same points, read as doubles and then as floats.
        args.insert(args.end(), {"--format", "json"});
        Json json = RunJson(args);
        EXPECT_EQ(json["map"]["name"].text, name);
        EXPECT_EQ(json["map"]["dimension"].number, map->dimension);
        ASSERT_EQ(json["points"].items.size(), c.points);
        for (const Json &point : json["points"].items) {
            const uint32_t p = uint32_t(point["point"].number);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(F(point["base"][std::size_t(k)]), object.positions[p * 3 + k]) << p;
            const float *value = map->valueAt(p);
            ASSERT_EQ(point["value"].kind, value ? Json::Array : Json::Null) << p;
            if (value) {
                EXPECT_EQ(point["value"].items.size(), std::size_t(map->dimension)) << p;
            }
            for (int k = 0; value && k < map->dimension; ++k) EXPECT_EQ(F(point["value"][std::size_t(k)]), value[k]) << p;
        }
    }
    // The numbers are the short ones.
    Result r = Run({"values", "odd.lwo", "lean", "--select", "0"});
    EXPECT_EQ(r.out, "point,layer,x,y,z,value1,value2,value3\n0,1,0.1,0.2,0.3,0.1,-0,1e-07\n");
}

TEST_F(InspectTest, ValuesRefusesWhatItCannotFind) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"values", "obj.lwo", "smiel"}, "map 'smiel' is not a map of the object (did you mean 'smile'?)"},
        {{"values", "obj.lwo", "smile", "--format", "xml"}, "format 'xml' is not csv or json"},
        {{"values", "obj.lwo", "smile", "--select", "9"}, "beyond the 4 foreground points"},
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
        EXPECT_EQ(json["points"]["largestMove"].kind, Json::Null);
    }
}

// Every README example that writes the sample object, run as written, and
// diff of its input and output.
TEST_F(InspectTest, DiffOfEachReadmeExampleNamesWhatItChanged) {
    const std::vector<std::vector<std::string>> examples = ReadmeRunExamples();
    ASSERT_GE(examples.size(), 9u);
    const host::Object in = ReadObject(dir.file("sample.lwo")).object;
    int changing = 0;
    for (std::vector<std::string> words : examples) {
        std::string label;
        for (const std::string &w : words) label += w + " ";
        SCOPED_TRACE(label);
        words.erase(words.begin()); // morphhost
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "examples/sample.lwo") words[i] = "sample.lwo";
            if (i > 0 && words[i - 1] == "-o") words[i] = "out.lwo";
            if (i > 0 && words[i - 1] == "--report") words[i] = "report.json";
        }
        std::filesystem::remove(dir.file("out.lwo"));
        Result run = Run(words);
        ASSERT_LE(run.status, 1) << run.err;
        const Expected expected = Differences(in, ReadObject(dir.file("out.lwo")).object);
        const bool same = expected.moved == 0 && expected.maps.empty();
        // The roundings to millimetres find the values whole already; every
        // other example changes the sample.
        const bool rounding = words[1] == "round" || words[1] == "RozezEredaDaror";
        EXPECT_EQ(same, rounding);
        changing += !same;

        Result text = Run({"diff", "sample.lwo", "out.lwo"});
        EXPECT_EQ(text.status, same ? 0 : 1) << text.err;
        for (const auto &map : expected.maps)
            EXPECT_NE(text.out.find("map " + map.first.first + " \"" + map.first.second + "\": "), std::string::npos)
                << text.out;
        EXPECT_EQ(text.out.find("points moved") != std::string::npos, expected.moved != 0) << text.out;
        Result json = Run({"diff", "sample.lwo", "out.lwo", "--json"});
        EXPECT_EQ(json.status, text.status);
        std::string error;
        CheckDiffJson(ParseJson(json.out, error), expected, label);
    }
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
    EXPECT_NEAR(largest, 0.1, 1e-7);
    char at[40], below[40];
    std::snprintf(at, sizeof at, "%.17g", largest);
    std::snprintf(below, sizeof below, "%.17g", std::nextafter(largest, 0.0));
    EXPECT_EQ(Run({"diff", "sample.lwo", "out.lwo", "--tolerance", at}).status, 0);
    Result above = Run({"diff", "sample.lwo", "out.lwo", "--tolerance", below});
    EXPECT_EQ(above.status, 1);
    EXPECT_NE(above.out.find("map MORF \"Wave\": 0 appeared, 0 vanished, 67 changed, largest change 0.1"),
              std::string::npos)
        << above.out;

    // Objects of other layers and point counts: said so.
    Result other = Run({"diff", "obj.lwo", "sample.lwo"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.out.find("layer 1: number 1 \"base\", 4 points in A, number 1 \"Body\", 200 points in B\n"),
              std::string::npos)
        << other.out;
    EXPECT_NE(other.out.find("points: 6 in A, 296 in B\n"), std::string::npos) << other.out;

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
    auto object = [](const std::string &layerName, MapValues map) {
        LayerSpec layer{1, layerName, {{0, 0, 0}, {1, 1, 1}}, {}};
        layer.maps.push_back(map);
        return BuildLwo2({layer});
    };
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
        Result r = Run({"diff", "a.lwo", "b.lwo", "--tolerance", "1e300"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, c.line);
    }
}

} // namespace
