// The hint table against the module's sources: every message text the
// module can show has an entry (a hint, or why it needs none), and every
// entry is a text the module shows; and hints as a run prints them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "fixture.h"
#include "tools/morphhost/names/hints.h"

using namespace mhtest;
namespace fs = std::filesystem;

namespace {

struct SourceMessage {
    std::string file; // relative to the source folder
    std::string kind;
    std::string text; // the literal's text; "" when the text is built at run time
};

// Every message box call of the module's sources (frame/, commands/):
// "messages->warning("Not found VMap", ...)" and the like.
std::vector<SourceMessage> ModuleMessages(std::string &sources) {
    std::vector<SourceMessage> found;
    const std::regex call(R"(messages->(info|warning|error)\(\s*("(?:[^"\\]|\\.)*"|[A-Za-z_][A-Za-z_0-9]*))");
    const fs::path root = MORPHTOOLS_SOURCE_DIR;
    for (const char *folder : {"frame", "commands"})
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            const std::vector<uint8_t> bytes = ReadBytes(entry.path().string());
            const std::string text(bytes.begin(), bytes.end());
            sources += text;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
                std::string argument = (*m)[2].str();
                SourceMessage message{file, (*m)[1].str(), ""};
                if (argument[0] == '"') message.text = argument.substr(1, argument.size() - 2);
                found.push_back(message);
            }
        }
    return found;
}

bool Covers(const morphhost::MessageHint &entry, const SourceMessage &message) {
    if (message.kind != entry.kind) return false;
    if (message.text.empty()) return entry.builtIn && message.file == entry.builtIn;
    const std::string pattern = entry.text;
    if (!pattern.empty() && pattern.back() == '*') return message.text.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return message.text == pattern;
}

TEST(HintTable, EveryModuleMessageHasAHintDecision) {
    std::string sources;
    const std::vector<SourceMessage> messages = ModuleMessages(sources);
    ASSERT_GE(messages.size(), 20u) << "the message calls of the module were not found";
    for (const SourceMessage &message : messages) {
        bool covered = false;
        for (const morphhost::MessageHint &entry : morphhost::MessageHints()) covered = covered || Covers(entry, message);
        EXPECT_TRUE(covered) << message.file << ": " << message.kind << " \"" << message.text
                             << "\" has no entry in tools/morphhost/names/hints.cpp (a hint, or why it needs none)";
    }
    for (const morphhost::MessageHint &entry : morphhost::MessageHints()) {
        // Each entry decides: a hint, or why none is needed.
        EXPECT_NE(*entry.hint != '\0', *entry.noHint != '\0') << entry.text;
        // Each entry is a text the module shows (a fixed text, or the start of a built one).
        std::string pattern = entry.text;
        if (!pattern.empty() && pattern.back() == '*') pattern.pop_back();
        EXPECT_NE(sources.find("\"" + pattern), std::string::npos) << "no module text \"" << entry.text << "\"";
    }
}

TEST_F(MorphhostTest, HintsFollowTheMessagesTheyExplain) {
    WriteBytes(dir.file("in.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"run", "reset-abs", "in.lwo"},
         {"warning: need sel AbsMorph", "hint: give --current-morph with an absolute (SPOT) map, e.g. --current-morph Tall"}},
        {{"run", "apply", "in.lwo"},
         {"warning: not select Morph map",
          "hint: choose a map in a slot of the mode's column, e.g. --slot1 Bulge (or --mode absolute --slot1 Tall)"}},
        {{"run", "round", "in.lwo", "--x", "off", "--y", "off", "--z", "off"},
         {"warning: Not selected Axis", "hint: turn at least one axis on: --x on, --y on or --z on"}},
    };
    for (const Case &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        std::vector<std::string> lines;
        for (const std::string &line : r.errLines())
            if (line.rfind("morphhost:", 0) != 0) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << r.err;
        std::vector<std::string> quiet = c.args;
        quiet.push_back("-q");
        EXPECT_EQ(Run(quiet).errLines(), std::vector<std::string>{c.lines[0]});
    }
    // An information box has none.
    Result info = Run({"run", "round", "in.lwo", "--map", "Wave"});
    EXPECT_EQ(info.err.find("hint:"), std::string::npos) << info.err;
}

} // namespace
