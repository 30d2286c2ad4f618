// Short command names and panel controls as plain options of run: the
// same runs as their panel scripts, every example of help COMMAND run both
// ways, and the errors of a mistyped name, a missing value or a mix.
#include <gtest/gtest.h>

#include "fixture.h"
#include "tools/morphhost/names/names.h"
#include "tools/morphhost/names/short_names.h"

using namespace mhtest;

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The example command lines of `help COMMAND`'s "Examples:" section.
std::vector<std::string> HelpExamples(const std::string &help) {
    std::vector<std::string> examples;
    std::size_t at = help.find("\nExamples:\n");
    if (at == std::string::npos) return examples;
    at += 11;
    while (at < help.size() && help.compare(at, 12, "  morphhost ") == 0) {
        std::size_t end = at;
        // A line ending in " \" goes on on the next.
        for (;;) {
            end = help.find('\n', end);
            if (end == std::string::npos || end < 2 || help.compare(end - 2, 2, " \\") != 0) break;
            ++end;
        }
        if (end == std::string::npos) end = help.size();
        examples.push_back(help.substr(at + 2, end - at - 2));
        at = end + 1;
    }
    return examples;
}

class PanelOptionsTest : public MorphhostTest {
protected:
    void SetUp() override {
        MorphhostTest::SetUp();
        WriteBytes(dir.file("in.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    }
    // Runs an example's words (after "morphhost"), its -o target renamed to `out`.
    // A shell redirection ("> out.lwo") is left out: standard output is compared.
    Result RunExample(std::vector<std::string> words, const std::string &out) {
        words.erase(words.begin());
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == ">") words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "-o") words[i + 1] = out;
        return Run(words);
    }
};

// Every example of every command's help, in the plain form help shows and in
// the panel-script form of the name table, gives the same object, output and
// status.
TEST_F(PanelOptionsTest, EveryHelpExampleRunsTheSameBothWays) {
    int plainForms = 0;
    for (const morphhost::CommandAlias &alias : morphhost::CommandAliases()) {
        const morphhost::CommandNames *table = morphhost::NamesOf(alias.command);
        ASSERT_NE(table, nullptr) << alias.command;
        Result help = Run({"help", alias.shortName});
        ASSERT_EQ(help.status, 0) << help.err;
        const std::vector<std::string> shown = HelpExamples(help.out);
        ASSERT_EQ(shown.size(), table->examples.size()) << help.out;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::vector<std::string> plain = ShellWords(shown[k]);
            const std::vector<std::string> panel = ShellWords(table->examples[k]);
            ASSERT_GE(plain.size(), 3u);
            EXPECT_EQ(plain[2], alias.shortName) << shown[k];
            const bool converted = !Has(shown[k], "--panel");
            plainForms += converted;
            if (Has(table->examples[k], "--panel '")) {
                EXPECT_EQ(converted, !Has(table->examples[k], "cancel")) << shown[k];
            }
            Result a = RunExample(plain, "a.lwo"), b = RunExample(panel, "b.lwo");
            EXPECT_EQ(a.status, b.status) << shown[k] << "\n" << a.err << "\n" << table->examples[k] << "\n" << b.err;
            EXPECT_LE(a.status, 1) << shown[k] << "\n" << a.err;
            EXPECT_EQ(a.out, b.out) << shown[k];
            EXPECT_EQ(MessageLines(a), MessageLines(b)) << shown[k];
            EXPECT_EQ(Exists(dir.file("a.lwo")), Exists(dir.file("b.lwo"))) << shown[k];
            if (Exists(dir.file("a.lwo"))) {
                EXPECT_TRUE(ReadBytes(dir.file("a.lwo")) == ReadBytes(dir.file("b.lwo"))) << shown[k];
            }
            std::remove(dir.file("a.lwo").c_str());
            std::remove(dir.file("b.lwo").c_str());
        }
    }
    EXPECT_GE(plainForms, 12); // all but the examples that only cancel or show no panel
}

// Plain options become the panel's actions in the order given, then accept:
// a value word, a number, an item text (quoted for the panel), a button.
TEST_F(PanelOptionsTest, PlainOptionsAreTheirPanelActions) {
    struct Case {
        std::vector<std::string> plain;
        std::string panel;
    };
    const Case cases[] = {
        {{"run", "round", "in.lwo", "--map", "Wave", "--digit", "2", "--y", "off"},
         "set map \"Wave\"; set digit 2; set y off; accept"},
        {{"run", "RozezEredaDaror", "in.lwo", "--all", "on", "--digit=1"}, "set all on; set digit 1; accept"},
        {{"run", "apply", "in.lwo", "--mode", "absolute", "--slot1", "Tall", "--pct1", "-50"},
         "set mode absolute; set slot1 \"Tall\"; set pct1 -50; accept"},
        {{"run", "diff", "in.lwo", "--mode", "relative", "--src1", "Wave", "--fill-src1", "--dst1", "Stretch"},
         "set mode relative; set src1 \"Wave\"; click fill-src1; set dst1 \"Stretch\"; accept"},
        {{"run", "scale", "in.lwo", "--map", "Wave", "--per-axis", "on", "--scales", "1,2,1", "--preset", "zero"},
         "set map \"Wave\"; set per-axis on; set scales 1,2,1; set preset zero; accept"},
        {{"run", "axis", "in.lwo", "--select", "0-9", "--map", "Bulge", "--operation", "multi", "--factor-y", "-1"},
         "set map \"Bulge\"; set operation multi; set factor-y -1; accept"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> plain = c.plain, panel = {c.plain[0], c.plain[1], c.plain[2]};
        for (std::size_t i = 3; i < c.plain.size(); ++i)
            if (c.plain[i] == "--select") panel.insert(panel.end(), {"--select", c.plain[i + 1]});
        panel.insert(panel.end(), {"--panel", c.panel, "-o", "b.lwo", "--report", "b.json"});
        plain.insert(plain.end(), {"-o", "a.lwo", "--report", "a.json"});
        Result a = Run(plain), b = Run(panel);
        ASSERT_EQ(a.status, b.status) << c.panel << "\n" << a.err << b.err;
        EXPECT_EQ(a.err, b.err) << c.panel;
        EXPECT_TRUE(ReadBytes(dir.file("a.lwo")) == ReadBytes(dir.file("b.lwo"))) << c.panel;
        const Json ra = ReadReport(dir.file("a.json")), rb = ReadReport(dir.file("b.json"));
        EXPECT_EQ(ra["objects"][0]["valuesWritten"].number, rb["objects"][0]["valuesWritten"].number);
        EXPECT_EQ(ra["objects"][0]["pointsMoved"].number, rb["objects"][0]["pointsMoved"].number);
        EXPECT_EQ(ra["command"].text, morphhost::ServerNameOf(c.plain[1]));
        EXPECT_GT(ra["objects"][0]["valuesWritten"].number + ra["objects"][0]["pointsMoved"].number, 0) << c.panel;
    }
}

// Short names work wherever a command is named; mistyped names, options and
// values say what was meant; options and --panel do not mix.
TEST_F(PanelOptionsTest, NamesAndErrors) {
    WriteText(dir.file("s.txt"), "load in.lwo\nrun round set map \"Wave\"; set digit 2; accept\nsave s.lwo\n");
    Result session = Run({"session", "s.txt"});
    EXPECT_EQ(session.status, 0) << session.err;
    Result full = Run({"run", "RozezEredaDaror", "in.lwo", "--map", "Wave", "--digit", "2", "-o", "r.lwo"});
    EXPECT_TRUE(ReadBytes(dir.file("s.lwo")) == ReadBytes(dir.file("r.lwo")));

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"run", "roun", "in.lwo"}, "unknown command 'roun' (did you mean 'round'?)"},
        {{"help", "rotat"}, "(did you mean 'rotate'?)"},
        {{"run", "round", "in.lwo", "--digt", "2"}, "(did you mean '--digit'?)"},
        {{"run", "round", "in.lwo", "--digit"}, "--digit needs a value: 1 | 2 | ... | 9"},
        {{"run", "round", "in.lwo", "--digit", "2", "--panel", "accept"}, "cannot be mixed"},
        {{"run", "apply", "in.lwo", "--init-maps=1"}, "--init-maps is a button of Apply_Morphs: it takes no value"},
        {{"run", "round", "in.lwo", "--y", "maybe"}, "'maybe' is not a value of y: off | on (or 0 | 1)"},
        {{"run", "scale", "in.lwo", "--panel", "set scale 2 accept"}, "(did you forget ';'?)"},
        {{"run", "scale", "in.lwo", "--panel", "set #8 2 accept"}, "(did you forget ';'?)"},
    };
    for (const Case &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 3) << c.args[1] << " " << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    }
    // A word "accept" inside an item text is no missing ';'.
    Result quoted = Run({"run", "apply", "in.lwo", "--panel", "set slot1 \"no accept\""});
    EXPECT_FALSE(Has(quoted.err, "forget")) << quoted.err;
}

} // namespace
