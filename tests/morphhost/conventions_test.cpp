// morphhost as a command-line tool: help on every subcommand and topic,
// the version, the nearest name for a mistyped one, names from objects shown
// escaped, and panel scripts written with control names.
#include <filesystem>

#include "fixture.h"
#include "tools/morphhost/names/names.h"

using namespace mhtest;

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(MorphhostTest, HelpOnEverySubcommandAndTopic) {
    struct Case {
        std::vector<std::string> args;
        std::string shows;
    };
    const Case cases[] = {
        {{"--help"}, "Subcommands:"},
        {{"-h"}, "Subcommands:"},
        {{"help"}, "Subcommands:"},
        {{"run", "--help"}, "--output-dir"},
        {{"run", "-h"}, "--panel-image"},
        {{"info", "--help"}, "--json"},
        {{"values", "--help"}, "--format"},
        {{"diff", "--help"}, "--tolerance"},
        {{"map", "--help"}, "--output-dir"},
        {{"help", "info"}, "\"selection\": null, or"},
        {{"help", "values"}, "point,layer,x,y,z,value1,value2,value3"},
        {{"help", "compare"}, "Exit status 0 the objects are the same, 1 they differ, 3 an error"},
        {{"help", "diff"}, "morphhost diff, which compares two objects: morphhost help compare"},
        {{"help", "map"}, "map rename OBJECT MAP NAME"},
        {{"help", "select"}, "weight:NAME>0.5"},
        {{"help", "session"}, "map add TYPE NAME"},
        {{"help", "Scale_Morph"}, "or selection: the centre of the bounding box"},
        {{"list", "--help"}, "--module"},
        {{"session", "--help"}, "script"},
        {{"help", "run"}, "Each object is run and\nwritten on its own"},
        {{"help", "faults"}, "--fail-allocation N"},
        {{"help", "round"}, "round (RozezEredaDaror)"},
        {{"help", "session"}, "current-morph NAME"},
        {{"help", "panel"}, "set TARGET VALUE"},
        {{"help", "exit"}, "3  a usage, module, script or file error"},
        {{"help", "SetAbsMorphVal"}, "It shows no panel."},
    };
    for (const Case &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_TRUE(Has(r.out, c.shows)) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ":\n" << r.out;
    }
}

// Every named control of a table is shown (rows that differ only in their
// number as one range), with the keys and two examples.
TEST_F(MorphhostTest, HelpOnACommandShowsEveryNamedControl) {
    const morphhost::CommandNames *table = morphhost::NamesOf("Dedud_Aviv");
    ASSERT_NE(table, nullptr);
    Result r = Run({"help", "Dedud_Aviv"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const morphhost::ControlName &control : table->controls) {
        const std::string name = control.name;
        const std::size_t digits = name.find_last_not_of("0123456789") + 1;
        bool shown = Has(r.out, "  " + name + " ");
        // In a range "prefixA..prefixB" with A <= n <= B.
        const std::string prefix = name.substr(0, digits);
        for (std::size_t at = r.out.find("  " + prefix); !shown && at != std::string::npos;
             at = r.out.find("  " + prefix, at + 1)) {
            int first = 0, last = 0;
            const std::string pattern = "  " + prefix + "%d.." + prefix + "%d";
            if (digits < name.size() && std::sscanf(r.out.c_str() + at, pattern.c_str(), &first, &last) == 2) {
                const int n = std::stoi(name.substr(digits));
                shown = first <= n && n <= last;
            }
        }
        EXPECT_TRUE(shown) << name << "\n" << r.out;
    }
    EXPECT_TRUE(Has(r.out, "Keys (key KEY):\n  Space"));
    EXPECT_TRUE(Has(r.out, "Examples:\n  morphhost run diff"));
}

TEST_F(MorphhostTest, VersionNamesTheModuleAndItsCommands) {
    Result list = Run({"list", "--names"});
    const auto commands = std::count(list.out.begin(), list.out.end(), '\n');
    Result r = Run({"--version"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("morphhost " MORPHTOOLS_VERSION "\nmodule: ", 0), 0u) << r.out;
    EXPECT_TRUE(Has(r.out, "(" + std::to_string(commands) + " commands)\n")) << r.out;
}

TEST_F(MorphhostTest, MistypedNamesGetTheNearestOne) {
    struct Case {
        std::vector<std::string> args;
        std::string suggestion;
    };
    const Case cases[] = {
        {{"lsit"}, "unknown command 'lsit' (did you mean 'list'?)"},
        {{"RUN", "SetAbsMorphVal", "obj.lwo"}, "(did you mean 'run'?)"},
        {{"run", "dedud_aviv", "obj.lwo"}, "unknown command 'dedud_aviv' (did you mean 'Dedud_Aviv'?)"},
        {{"run", "SetAbsMorphVel", "obj.lwo"}, "(did you mean 'SetAbsMorphVal'?)"},
        {{"help", "sesion"}, "(did you mean 'session'?)"},
        {{"run", "SetAbsMorphVal", "obj.lwo", "--selct", "all"}, "not expected: --selct (did you mean '--select'?)"},
        {{"--verison"}, "(did you mean '--version'?)"},
        {{"run", "Dedud_Aviv", "obj.lwo", "--panel", "set bsae on"}, "no control named 'bsae' in Dedud_Aviv (did you mean 'base'?)"},
    };
    for (const Case &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(Has(r.err, c.suggestion)) << r.err;
    }
}

// An argument error points to the help of the subcommand it was made in.
TEST_F(MorphhostTest, ArgumentErrorsPointToTheirSubcommandsHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string hint;
    };
    const Case cases[] = {
        {{"info"}, "morphhost: see morphhost info --help, or morphhost help info\n"},
        {{"diff", "a.lwo"}, "morphhost: see morphhost diff --help, or morphhost help compare\n"},
        {{"list", "extra"}, "morphhost: see morphhost list --help\n"},
        {{"run", "SetAbsMorphVal"}, "morphhost: see morphhost run --help, or morphhost help run\n"},
        {{"session", "a.txt", "--bogus"}, "morphhost: see morphhost session --help, or morphhost help session\n"},
        {{"--bogus"}, "morphhost: see morphhost --help\n"},
    };
    for (const Case &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(Has(r.err, c.hint)) << c.args[0] << ": " << r.err;
    }
}

TEST_F(MorphhostTest, InfoTakesSeveralObjects) {
    WriteBytes(dir.file("b.lwo"), SampleObject("other"));
    Result r = Run({"info", "obj.lwo", "b.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "object: obj.lwo\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\n\nobject: b.lwo\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  SPOT \"other\": dimension 3, 3 values\n")) << r.out;
}

// A map name with control characters or bytes that are not UTF-8 is shown
// escaped, so that one message is one line; the report stays valid JSON and
// keeps the exact name in hexadecimal beside it.
TEST_F(MorphhostTest, StrangeMapNamesAreEscapedAndRecoverable) {
    const std::string name = "a\nb\x01\xff\"\\";
    WriteBytes(input, SampleObject(name));
    Result r = Run({"info", "obj.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "  SPOT \"a\\nb\\x01\\xFF\\\"\\\\\": dimension 3, 3 values\n")) << r.out;

    r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", name, "--select", "map:no\nthing", "-o", "o.lwo"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.errLines(), (std::vector<std::string>{"morphhost: selection map 'no\\nthing' is not in the object",
                                                      "morphhost: 'o.lwo' was not written"}));

    // Through a session script: a Windows command line cannot carry bytes
    // that are not UTF-8, a file can (a session line cannot hold a line break).
    const std::string odd = "b\x01\xff\"\\";
    WriteBytes(input, SampleObject(odd));
    WriteText(dir.file("script.txt"), "load obj.lwo\ncurrent-morph " + odd + "\nrun SetAbsMorphVal\n");
    r = Run({"session", "script.txt", "--report", "report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json current = ReadReport(dir.file("report.json"))["runs"][0]["state"]["currentMorph"];
    EXPECT_EQ(current["name"].text, "b\x01\xEF\xBF\xBD\"\\");
    EXPECT_EQ(current["nameBytes"].text, "6201ff225c");
}

TEST_F(MorphhostTest, ModuleNamesWithoutAFolderArePaths) {
    // "morphtools.so" is not looked up by the system's library search: the
    // working folder (the test's folder) holds no module.
    Result r = Run({"list", "--module", MORPHTOOLS_MODULE_FILE});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Has(r.err, "cannot load module")) << r.err;
    EXPECT_TRUE(Has(r.err, "." + std::string(1, std::filesystem::path::preferred_separator) + MORPHTOOLS_MODULE_FILE))
        << r.err;
}

// The run guide's Dedud example written with names gives what the same panel
// answered by control indices gives.
TEST_F(MorphhostTest, NamedPanelScriptsActLikeIndices) {
    const std::vector<std::string> run = {"run", "Dedud_Aviv", "obj.lwo", "--select", "0"};
    auto with = [&](const std::string &script, const std::string &out) {
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--panel", script, "-o", out});
        return Run(args);
    };
    Result named = with("set base on; set src1 \"pose\"; set dst1 \"smile\"; accept", "named.lwo");
    Result indexed = with("set #7 1; set #33 \"pose\"; set #47 \"smile\"; accept", "indexed.lwo");
    ASSERT_EQ(named.status, 0) << named.err;
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_EQ(ReadBytes(dir.file("named.lwo")), ReadBytes(dir.file("indexed.lwo")));
    host::Lwo2File out = ReadObject(dir.file("named.lwo"));
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_MORF, "smile", 0), (Point{9, 8, 7}));

    // A hidden control named by the script is refused under its name.
    Result hidden = with("set src8 \"smile\"", "hidden.lwo");
    EXPECT_EQ(hidden.status, 3);
    EXPECT_TRUE(Has(hidden.err, "(set src8 \"smile\")")) << hidden.err;
    EXPECT_TRUE(Has(hidden.err, "hidden")) << hidden.err;
}

} // namespace

namespace {

// --panel-image draws each panel as it opened and as it closed: its size, the
// shown controls with their values, hidden ones left out, or dashed with --all.
TEST_F(MorphhostTest, PanelImagesDrawEachPanelAtOpenAndClose) {
    Result r = Run({"run", "Dedud_Aviv", "obj.lwo", "--panel-image", "pictures", "--panel", "set src1 \"pose\"; cancel"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.file("pictures")),
              (std::vector<std::string>{"01-Dedud_Aviv-closed.svg", "01-Dedud_Aviv-opened.svg"}));
    const std::vector<uint8_t> openedBytes = ReadBytes(dir.file("pictures/01-Dedud_Aviv-opened.svg"));
    const std::vector<uint8_t> closedBytes = ReadBytes(dir.file("pictures/01-Dedud_Aviv-closed.svg"));
    const std::string opened(openedBytes.begin(), openedBytes.end()), closed(closedBytes.begin(), closedBytes.end());
    EXPECT_NE(opened.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""), std::string::npos);
    EXPECT_NE(opened.find("data-index=\"33\" data-kind=\"PopupControl\""), std::string::npos); // absolute row 1
    EXPECT_EQ(opened.find("data-index=\"10\""), std::string::npos) << "the hidden relative rows are left out";
    EXPECT_NE(opened.find(">-- None --</text>"), std::string::npos);
    EXPECT_NE(closed.find(">pose</text>"), std::string::npos) << "the closing picture shows the user's choice";
    EXPECT_NE(closed.find("(closed: cancelled)"), std::string::npos);

    r = Run({"run", "Dedud_Aviv", "obj.lwo", "--panel-image", "all", "--all", "--panel", "cancel"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> allBytes = ReadBytes(dir.file("all/01-Dedud_Aviv-opened.svg"));
    const std::string all(allBytes.begin(), allBytes.end());
    EXPECT_NE(all.find("data-index=\"10\" data-kind=\"PopupControl\" class=\"hidden\" stroke-dasharray"),
              std::string::npos);
}

} // namespace

namespace {

// A value beyond a field's range is clamped as the toolkit clamps it, and the
// user is told on standard error and in the report.
TEST_F(MorphhostTest, ClampedPanelValuesAreTold) {
    Result r = Run({"run", "Apply_Morphs", "obj.lwo", "--panel", "set slot1 \"smile\"; set pct1 300; accept", "-o",
                    "out.lwo", "--report", "report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "takes 300 as 200")) << r.err;
    const Json report = ReadReport(dir.file("report.json"));
    const Json &notes = report["objects"][0]["scriptNotes"];
    ASSERT_EQ(notes.items.size(), 1u);
    EXPECT_TRUE(Has(notes[0].text, "(its range is -200 to 200)")) << notes[0].text;
}

} // namespace
