// The shared pieces of the morphhost tests: a small object with 'SPOT',
// 'MORF' and 'TXUV' maps, a two-layer object of awkward floats with a weight
// map, the README's text, reading back what the program wrote, and the
// fixtures that run the program in a fresh folder holding those objects.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "host/lwo2/lwo2.h"
#include "platform/map_types.h"

namespace mhtest {

using Point = std::vector<float>;

// Layer 1: four points with a 'SPOT' map (named `spotName`) on the first two,
// a 'MORF' map "smile" on the last two and a 'TXUV' map "uv" on all; layer 2:
// two points, the first holding a value of the 'SPOT' map.
std::vector<uint8_t> SampleObject(const std::string &spotName = "pose");

// Layer 1 "left": three points of floats without short decimal forms (1/3,
// 1/7, 3e30), with a 'MORF' map "lean" on point 0 and a weight ('WGHT') map
// "w" of 0.25, 0.5 and 1; layer 5 "right": two points, the first weighing
// 0.75 and leaning.
std::vector<uint8_t> AwkwardObject();

// The words of a command line as a POSIX shell splits it: blanks, single
// and double quotes, backslash-newline continuations.
std::vector<std::string> ShellWords(const std::string &line);

// The README, as the tests read its examples.
std::string ReadmeText();

// A Markdown page of the documentation: README.md, or a page under docs/.
struct DocPage {
    std::string path; // from the top of the source tree, with '/'
    std::string text;
};
// README.md first, then every page under docs/ in the order of their paths.
std::vector<DocPage> DocPages();

// A command line in a code block of a page, its continued lines joined. A
// line shown after a "$ " prompt has its output under it: the block's lines
// up to the next prompt.
struct DocCommand {
    std::string path;
    int line = 0;         // of the page, from 1
    std::string text;     // without the prompt, backslash-newlines kept
    bool prompted = false;
    std::vector<std::string> output;
};
// The command lines of a page that run morphhost or samplegen, alone or at
// the end of a pipeline (printf ... | xargs ... morphhost ...).
std::vector<DocCommand> DocCommands(const DocPage &page);
// The session scripts of a page: its code blocks whose first line is a load step.
std::vector<std::string> DocSessionScripts(const DocPage &page);

host::Lwo2File ReadObject(const std::string &path);
// The value of object point `point` in the map, or nothing.
std::optional<Point> MapValue(const host::Object &object, uint32_t type, const std::string &name, uint32_t point);
Point Base(const host::Object &object, uint32_t point);
// A report file, parsed; a test failure when it is not valid JSON.
Json ReadReport(const std::string &path);
// Message box lines on standard error (the program's own notes start with "morphhost:").
std::vector<std::string> MessageLines(const Result &result);

// A fresh folder holding SampleObject() as obj.lwo; Run runs morphhost there.
class MorphhostTest : public ::testing::Test {
protected:
    void SetUp() override;
    Result Run(std::vector<std::string> args, const std::string &stdinPath = "") {
        return Morphhost(args, dir.path(), stdinPath);
    }

    TempDir dir;
    std::string input;
    std::vector<uint8_t> original;
};

// The same folder holding also the bundled sample object as sample.lwo and
// AwkwardObject() as odd.lwo.
class ThreeObjectsTest : public MorphhostTest {
protected:
    void SetUp() override;
};

} // namespace mhtest
