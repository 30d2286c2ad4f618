/*
 * Builds the LWO2 objects that the tests feed to morphhost, and turns what comes back (objects,
 * reports, standard error) into values a test can compare. The two object builders only describe
 * layers and maps and leave the encoding to BuildLwo2. The file readers go through ReadBytes and
 * record a test failure on bad input, yet still return a value. The fixtures write the objects
 * into their own folder before each test, the derived one on top of the base one.
 */
#include "fixture.h"

namespace mhtest {

// Layer 1: four points with a 'SPOT' map "pose" on the first two, a 'MORF'
// map "smile" on the last two and a 'TXUV' map on all; layer 2: two points,
// the first holding a "pose" value.
std::vector<uint8_t> SampleObject(const std::string &spotName) {
    LayerSpec base{1, "base", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}}, {}};
    base.maps.push_back({"SPOT", spotName, 3, {{0, {10, 10, 10}}, {1, {11, 11, 11}}}});
    base.maps.push_back({"MORF", "smile", 3, {{2, {0.5f, 0, 0}}, {3, {0, 0.5f, 0}}}});
    base.maps.push_back({"TXUV", "uv", 2, {{0, {0, 0}}, {1, {1, 0}}, {2, {0, 1}}, {3, {1, 1}}}});
    LayerSpec extra{2, "extra", {{100, 0, 0}, {0, 100, 0}}, {}};
    // Index 0 counts within this layer: it is the first point of "extra", not of the whole object.
    extra.maps.push_back({"SPOT", spotName, 3, {{0, {1, 1, 1}}}});
    return BuildLwo2({base, extra});
}

std::vector<uint8_t> AwkwardObject() {
    // -0.0f equals 0 in a comparison but prints as "-0", so it shows whether text output keeps the
    // sign.
    LayerSpec left{1, "left", {{0.1f, 0.2f, 0.3f}, {-1.0f / 3, 1e-7f, 3e30f}, {2.5f, -0.7f, 1.0f / 7}}, {}};
    left.maps.push_back({"MORF", "lean", 3, {{0, {0.1f, -0.0f, 1e-7f}}}});
    left.maps.push_back({"WGHT", "w", 1, {{0, {0.25f}}, {1, {0.5f}}, {2, {1}}}});
    // The number 5 after 1 makes a layer's number differ from its place in the list. The second
    // point gets no value in either map.
    LayerSpec right{5, "right", {{-0.5f, 4, 0}, {1e-3f, -2, 1.5f}}, {}};
    right.maps.push_back({"MORF", "lean", 3, {{0, {-2.0f / 3, 0, 0}}}});
    right.maps.push_back({"WGHT", "w", 1, {{0, {0.75f}}}});
    return BuildLwo2({left, right});
}

std::vector<std::string> ShellWords(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from `word` so that an empty quoted argument still counts as a word, while a run
    // of blanks yields none.
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\n') {
            // A continuation vanishes without ending the word, unlike a plain newline.
            ++i;
            continue;
        }
        if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            // Quoted text is added to the current word, so a'b c'd becomes the one word "ab cd".
            word += line.substr(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            const std::size_t end = line.find('"', i + 1);
            word += line.substr(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == ' ' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string ReadmeText() {
    std::vector<uint8_t> bytes = ReadBytes(MORPHTOOLS_SOURCE_DIR "/README.md");
    return std::string(bytes.begin(), bytes.end());
}

host::Lwo2File ReadObject(const std::string &path) {
    host::Lwo2File file;
    std::string error;
    // Read as bytes first: the path may hold any characters (wide calls on Windows).
    EXPECT_TRUE(host::ReadLwo2Bytes(ReadBytes(path), file, error)) << path << ": " << error;
    return file;
}

// The value of object point `point` in the map, or nothing.
std::optional<Point> MapValue(const host::Object &object, uint32_t type, const std::string &name,
                              uint32_t point) {
    const host::VertexMap *map = object.findMap(type, name);
    const float *v = map ? map->valueAt(point) : nullptr;
    // A missing map and a point without a value in it both end here.
    if (!v) return std::nullopt;
    return Point(v, v + map->dimension);
}

Point Base(const host::Object &object, uint32_t point) {
    const float *p = &object.positions[point * 3];
    return Point(p, p + 3);
}

Json ReadReport(const std::string &path) {
    std::string error;
    std::vector<uint8_t> bytes = ReadBytes(path);
    Json report = ParseJson(std::string(bytes.begin(), bytes.end()), error);
    EXPECT_EQ(error, "") << "report is not valid JSON";
    return report;
}

// Message box lines on standard error (the program's own notes start with "morphhost:").
std::vector<std::string> MessageLines(const Result &result) {
    std::vector<std::string> lines;
    for (const std::string &line : result.errLines())
        if (line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0 || line.rfind("info: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

void MorphhostTest::SetUp() {
    input = dir.file("obj.lwo");
    WriteBytes(input, SampleObject());
    original = ReadBytes(input);
}

void ThreeObjectsTest::SetUp() {
    // GoogleTest calls only the most derived SetUp, so the base one, which sets `input` and
    // `original`, has to be called by hand.
    MorphhostTest::SetUp();
    WriteBytes(dir.file("sample.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    WriteBytes(dir.file("odd.lwo"), AwkwardObject());
}

} // namespace mhtest
