/*
 * Builds the LWO2 objects the tests feed to morphhost, finds command lines and session scripts in
 * the Markdown pages, and reads back what a run wrote. Pages go from DocPages through CodeBlocks,
 * which cuts out the fenced blocks, to DocCommands and DocSessionScripts; a command's text keeps
 * its backslash-newlines, which ShellWords drops when it splits the line. The SetUp methods fill
 * the test's own folder and keep the bytes of obj.lwo, so that a test can tell whether an object
 * came out unchanged. An object or report that cannot be parsed is recorded as a test failure, yet
 * the caller still gets a value back.
 */
#include "fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace mhtest {

// Layer 1: four points with a 'SPOT' map "pose" on the first two, a 'MORF'
// map "smile" on the last two and a 'TXUV' map on all; layer 2: two points,
// the first holding a "pose" value.
std::vector<uint8_t> SampleObject(const std::string &spotName) {
    // Map entries name their points by index within the layer, from 0, so index 0 in the second
    // layer is that layer's own first point.
    LayerSpec base{1, "base", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}}, {}};
    base.maps.push_back({"SPOT", spotName, 3, {{0, {10, 10, 10}}, {1, {11, 11, 11}}}});
    // The two morph maps share no point, so a lookup in the wrong one finds no value instead of a
    // plausible one.
    base.maps.push_back({"MORF", "smile", 3, {{2, {0.5f, 0, 0}}, {3, {0, 0.5f, 0}}}});
    base.maps.push_back({"TXUV", "uv", 2, {{0, {0, 0}}, {1, {1, 0}}, {2, {0, 1}}, {3, {1, 1}}}});
    LayerSpec extra{2, "extra", {{100, 0, 0}, {0, 100, 0}}, {}};
    extra.maps.push_back({"SPOT", spotName, 3, {{0, {1, 1, 1}}}});
    return BuildLwo2({base, extra});
}

std::vector<uint8_t> AwkwardObject() {
    LayerSpec left{1, "left", {{0.1f, 0.2f, 0.3f}, {-1.0f / 3, 1e-7f, 3e30f}, {2.5f, -0.7f, 1.0f / 7}}, {}};
    left.maps.push_back({"MORF", "lean", 3, {{0, {0.1f, -0.0f, 1e-7f}}}});
    left.maps.push_back({"WGHT", "w", 1, {{0, {0.25f}}, {1, {0.5f}}, {2, {1}}}});
    LayerSpec right{5, "right", {{-0.5f, 4, 0}, {1e-3f, -2, 1.5f}}, {}};
    right.maps.push_back({"MORF", "lean", 3, {{0, {-2.0f / 3, 0, 0}}}});
    right.maps.push_back({"WGHT", "w", 1, {{0, {0.75f}}}});
    return BuildLwo2({left, right});
}

// A single pass where quoted and bare pieces that touch join into one word: a'b c'd gives "ab cd".
// Text between quotes is taken as it stands, and a backslash not followed by a newline is an
// ordinary character. inWord is kept apart from word so that '' still yields an empty argument.
std::vector<std::string> ShellWords(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The pair vanishes without ending the word; it is the blank usually standing before the
        // backslash that separates the arguments.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            word += line.substr(i + 1, end - i - 1);
            // The loop's own increment then steps past the closing quote.
            i = end;
            inWord = true;
        } else if (c == '"') {
            const std::size_t end = line.find('"', i + 1);
            word += line.substr(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == ' ' || c == '\n') {
            // In a run of blanks only the first ends a word; the others find inWord false and add
            // nothing.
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

std::vector<DocPage> DocPages() {
    namespace fs = std::filesystem;
    const fs::path root = fs::u8path(MORPHTOOLS_SOURCE_DIR);
    std::vector<std::string> paths;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            paths.push_back(fs::relative(entry.path(), root).generic_u8string());
    // Directory iteration has no set order, so the paths are sorted; README.md goes in afterwards,
    // or it would be sorted among them.
    std::sort(paths.begin(), paths.end());
    paths.insert(paths.begin(), "README.md");
    std::vector<DocPage> pages;
    for (const std::string &path : paths) {
        std::vector<uint8_t> bytes = ReadBytes((root / fs::u8path(path)).u8string());
        pages.push_back({path, std::string(bytes.begin(), bytes.end())});
    }
    return pages;
}

namespace {

// The code blocks of a page: each block's lines with the page line of its first.
struct CodeBlock {
    int firstLine = 0;
    std::vector<std::string> lines;
};

std::vector<CodeBlock> CodeBlocks(const std::string &text) {
    std::vector<CodeBlock> blocks;
    std::stringstream in(text);
    std::string line;
    bool inside = false;
    std::size_t indent = 0; // a block in a list item is indented as the item's text
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 3, "```") == 0) {
            inside = !inside;
            indent = start;
            if (inside) blocks.push_back({number + 1, {}});
            continue;
        }
        // Takes off at most the fence's own indentation: with a fence at column 3, a line indented
        // by 5 keeps 2 spaces and a line indented by 1 loses just that one.
        if (inside) blocks.back().lines.push_back(line.substr(std::min(indent, start == std::string::npos ? line.size() : start)));
    }
    return blocks;
}

// The name must be the whole line or be followed by a blank, so a longer word that merely begins
// with it does not count. rfind with position 0 looks at the start of the line alone.
bool RunsAProgram(const std::string &line) {
    for (const char *program : {"morphhost", "samplegen"})
        if (line.rfind(std::string(program) + " ", 0) == 0 || line == program) return true;
    return line.rfind("printf ", 0) == 0 && line.find("| ") != std::string::npos &&
           line.find(" morphhost ") != std::string::npos;
}

} // namespace

std::vector<DocCommand> DocCommands(const DocPage &page) {
    std::vector<DocCommand> commands;
    for (const CodeBlock &block : CodeBlocks(page.text)) {
        // The prompted command whose output lines follow, by its index.
        std::size_t open = std::string::npos;
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            // Taken before continuation lines move i on, so the number is that of the command's
            // first line.
            const int number = block.firstLine + int(i);
            std::string text = block.lines[i];
            const bool prompted = text.rfind("$ ", 0) == 0;
            if (prompted) text = text.substr(2);
            // Under a prompt, every line up to the next prompt is output.
            if (open != std::string::npos && !prompted) {
                commands[open].output.push_back(block.lines[i]);
                continue;
            }
            if (!RunsAProgram(text)) continue;
            while (!text.empty() && text.back() == '\\' && i + 1 < block.lines.size()) text += "\n" + block.lines[++i];
            commands.push_back({page.path, number, text, prompted, {}});
            // An index rather than a pointer, since a later push_back may move the commands in
            // memory.
            open = prompted ? commands.size() - 1 : std::string::npos;
        }
    }
    return commands;
}

std::vector<std::string> DocSessionScripts(const DocPage &page) {
    std::vector<std::string> scripts;
    for (const CodeBlock &block : CodeBlocks(page.text)) {
        // Session steps carry no program name, so the first line is what tells a script from other
        // blocks.
        if (block.lines.empty() || block.lines[0].rfind("load ", 0) != 0) continue;
        std::string script;
        for (const std::string &line : block.lines) script += line + "\n";
        scripts.push_back(script);
    }
    return scripts;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure the
// caller's own checks still run on the returned object.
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
    // A missing map and a point without a value in an existing map both come back as nothing.
    const host::VertexMap *map = object.findMap(type, name);
    const float *v = map ? map->valueAt(point) : nullptr;
    if (!v) return std::nullopt;
    // Copies the floats, so the result outlives the object.
    return Point(v, v + map->dimension);
}

// Positions lie flat as x, y, z, so point 2 starts at index 6. The point must exist in the object,
// as nothing checks it here.
Point Base(const host::Object &object, uint32_t point) {
    const float *p = &object.positions[point * 3];
    return Point(p, p + 3);
}

Json ReadReport(const std::string &path) {
    std::string error;
    // A missing report reads as empty text, which the parser rejects, so it fails the check below
    // as well.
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
    // Read back from the disk, so later comparisons are with the bytes the program was really
    // given.
    original = ReadBytes(input);
}

void ThreeObjectsTest::SetUp() {
    // The override replaces the base SetUp, so without this call there would be no obj.lwo and
    // original would stay empty.
    MorphhostTest::SetUp();
    WriteBytes(dir.file("sample.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    WriteBytes(dir.file("odd.lwo"), AwkwardObject());
}

} // namespace mhtest
