// --strict, -q, -v, -V and the roads in the report: what fails an object
// under --strict (and is not written), what each level of output shows.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace mhtest;

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class StrictTest : public MorphhostTest {
protected:
    void SetUp() override {
        MorphhostTest::SetUp();
        WriteBytes(dir.file("in.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    }
};

// Each kind of unclean run: without --strict it ends as today and the object
// is written; with --strict it ends with status 1 and nothing is written.
TEST_F(StrictTest, AnUncleanRunFailsTheObject) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int statusWithout;
        std::string note;
    };
    const Case cases[] = {
        {"warning box", {"run", "reset-abs", "in.lwo"}, 1, "warning: need sel AbsMorph"},
        {"clamped value", {"run", "apply", "in.lwo", "--slot1", "Bulge", "--pct1", "500"}, 0, "takes 500 as 200"},
        {"unused key", {"run", "apply", "in.lwo", "--panel", "key z; set slot1 \"Bulge\"; accept"}, 0,
         "key 122 not used by the panel"},
        {"unused action", {"run", "round", "in.lwo", "--panel", "accept; set digit 2"}, 0, "were not used"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.lwo", "--report", "r.json"});
        Result plain = Run(args);
        EXPECT_EQ(plain.status, c.statusWithout) << c.what << ": " << plain.err;
        EXPECT_TRUE(Has(plain.err, c.note)) << c.what << ": " << plain.err;
        EXPECT_TRUE(Exists(dir.file("out.lwo"))) << c.what;
        std::remove(dir.file("out.lwo").c_str());

        args.push_back("--strict");
        Result strict = Run(args);
        EXPECT_EQ(strict.status, 1) << c.what << ": " << strict.err;
        EXPECT_TRUE(Has(strict.err, c.note)) << c.what << ": " << strict.err;
        EXPECT_TRUE(Has(strict.err, "morphhost: --strict: the run was not clean; 'out.lwo' was not written"))
            << c.what << ": " << strict.err;
        EXPECT_FALSE(Exists(dir.file("out.lwo"))) << c.what;
        const Json report = ReadReport(dir.file("r.json"));
        EXPECT_EQ(report["objects"][0]["written"].flag, false) << c.what;
        EXPECT_EQ(report["objects"][0]["exitStatus"].number, 1) << c.what;
        EXPECT_TRUE(report["objects"][0].has("strict")) << c.what;
        // -q leaves out the lines above, so the failure says why itself.
        args.push_back("-q");
        Result quiet = Run(args);
        EXPECT_EQ(quiet.status, 1) << c.what;
        EXPECT_TRUE(Has(quiet.err, "--strict: ")) << quiet.err;
        EXPECT_FALSE(Has(quiet.err, "the run was not clean")) << quiet.err;
    }
    // A clean run is written under --strict.
    Result clean = Run({"run", "round", "in.lwo", "--map", "Wave", "--strict", "-o", "out.lwo"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(Exists(dir.file("out.lwo")));
}

// A session with --strict saves only when every step ran clean, and says on
// its last line that it did not save; without --strict it saves as before.
TEST_F(StrictTest, ASessionSavesOnlyWhenEveryStepRanClean) {
    WriteText(dir.file("s.txt"), "load in.lwo\nrun round set map \"Wave\"; set digit 2; accept\n"
                                 "run reset-abs\nsave out.lwo\n");
    Result strict = Run({"session", "s.txt", "--strict", "--report", "r.json"});
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_FALSE(Exists(dir.file("out.lwo")));
    ASSERT_FALSE(strict.errLines().empty());
    EXPECT_EQ(strict.errLines().back(),
              "morphhost: the session did not save (--strict): s.txt:3: the command showed a warning or an error");
    EXPECT_TRUE(ReadReport(dir.file("r.json"))["written"].items.empty());

    Result plain = Run({"session", "s.txt"});
    EXPECT_EQ(plain.status, 1) << plain.err;
    EXPECT_TRUE(Exists(dir.file("out.lwo")));

    // A session ended by an error says so last too.
    WriteText(dir.file("bad.txt"), "load in.lwo\nrun round set nothing 1\nsave bad.lwo\n");
    Result bad = Run({"session", "bad.txt"});
    EXPECT_EQ(bad.status, 3);
    ASSERT_FALSE(bad.errLines().empty());
    EXPECT_EQ(bad.errLines().back(), "morphhost: the session did not save: nothing was written");
    EXPECT_FALSE(Exists(dir.file("bad.lwo")));
}

// A warning morphhost itself prints about the output (here the glTF writer's
// on normals a rotation of the base shape left behind) fails the object under
// --strict: status 1, nothing written (no temporary file left, nothing on
// standard output), in a run and in a session; -q keeps it.
TEST_F(StrictTest, AWarningAboutTheOutputFailsTheObject) {
    WriteBytes(dir.file("in.glb"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.glb"));
    const std::vector<std::string> rotate = {"run", "rotate", "in.glb", "--map", "Smile", "--axis", "y",
                                             "--angle", "90", "--shape", "on"};
    const std::string warning = "morphhost: warning: out.glb: mesh 0 'Head': the base positions moved";
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = rotate;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    Result plain = Run(with({"-o", "out.glb"}));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Has(plain.err, warning)) << plain.err;
    ASSERT_TRUE(Exists(dir.file("out.glb")));
    std::remove(dir.file("out.glb").c_str());

    for (const char *quiet : {"", "-q"}) {
        std::vector<std::string> extra = {"-o", "out.glb", "--strict", "--report", "r.json"};
        if (*quiet) extra.push_back(quiet);
        Result strict = Run(with(extra));
        EXPECT_EQ(strict.status, 1) << strict.err;
        EXPECT_TRUE(Has(strict.err, warning)) << strict.err;
        EXPECT_TRUE(Has(strict.err, "morphhost: --strict: the object's writer warned about it; 'out.glb' was not written"))
            << strict.err;
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in.glb", "in.lwo", "obj.lwo", "r.json"})) << quiet;
        const Json report = ReadReport(dir.file("r.json"));
        EXPECT_FALSE(report["objects"][0]["written"].flag);
        EXPECT_EQ(report["objects"][0]["exitStatus"].number, 1);
        EXPECT_TRUE(Has(report["objects"][0]["strict"].text, "the base positions moved"));
        std::remove(dir.file("r.json").c_str());
    }
    Result toStandardOutput = Run(with({"-o", "-", "--strict"}));
    EXPECT_EQ(toStandardOutput.status, 1) << toStandardOutput.err;
    EXPECT_EQ(toStandardOutput.out, "");

    WriteText(dir.file("s.txt"),
              "load in.glb\nrun rotate set map \"Smile\"; set axis y; set angle 90; set shape on; accept\n"
              "save out.glb\n");
    Result session = Run({"session", "s.txt", "--strict"});
    EXPECT_EQ(session.status, 1) << session.err;
    ASSERT_FALSE(session.errLines().empty());
    EXPECT_EQ(session.errLines().back().rfind("morphhost: the session did not save (--strict): s.txt:3: warning: "
                                              "out.glb: mesh 0 'Head': the base positions moved", 0),
              0u)
        << session.err;
    EXPECT_FALSE(Exists(dir.file("out.glb")));
}

// -q leaves out the writer's notes (values written as zero), which the
// report's fileNotes still hold.
TEST_F(StrictTest, QuietLeavesOutTheWritersNotes) {
    WriteBytes(dir.file("in.glb"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.glb"));
    const std::vector<std::string> round = {"run", "round", "in.glb", "--map", "Smile", "--digit", "1",
                                            "-o", "out.glb", "--report", "r.json"};
    Result plain = Run(round);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Has(plain.err, "morphhost: out.glb: 60 values written as zero")) << plain.err;
    std::vector<std::string> quiet = round;
    quiet.push_back("-q");
    Result q = Run(quiet);
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.err, "");
    const Json notes = ReadReport(dir.file("r.json"))["objects"][0]["fileNotes"];
    ASSERT_EQ(notes.items.size(), 1u);
    EXPECT_TRUE(Has(notes[0].text, "60 values written as zero")) << notes[0].text;
}

TEST_F(StrictTest, QuietVerboseAndVersion) {
    WriteBytes(dir.file("in2.lwo"), ReadBytes(dir.file("in.lwo")));
    const std::vector<std::string> batch = {"run", "round", "in.lwo", "in2.lwo", "--map", "Wave", "--output-dir", "out"};
    Result normal = Run(batch);
    ASSERT_EQ(normal.status, 0) << normal.err;
    EXPECT_TRUE(Has(normal.err, "info: in.lwo: MORPH [ Wave ]")) << normal.err;
    EXPECT_TRUE(Has(normal.err, "morphhost: [1/2] in.lwo -> out/in.lwo")) << normal.err;

    std::vector<std::string> quiet = batch;
    quiet.push_back("-q");
    Result q = Run(quiet);
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.err, "");
    Result warning = Run({"run", "reset-abs", "in.lwo", "-q"});
    EXPECT_EQ(warning.status, 1);
    EXPECT_EQ(warning.err, "warning: need sel AbsMorph\n");

    std::vector<std::string> verbose = batch;
    verbose.push_back("-v");
    Result v = Run(verbose);
    EXPECT_EQ(v.status, 0);
    // One summary line per object, after its messages, naming the foreground layers.
    const std::string layers = "layers 1 \"Body\" (200 points), 2 \"Head\" (96 points): ";
    EXPECT_TRUE(Has(v.err, "Round n. 123. 45<6>. 789\nin.lwo -> out/in.lwo: " + layers + "0 points moved, ")) << v.err;
    EXPECT_TRUE(Has(v.err, "Round n. 123. 45<6>. 789\nin2.lwo -> out/in2.lwo: " + layers + "0 points moved, "))
        << v.err;
    Result one = Run({"run", "round", "in.lwo", "--map", "Wave", "--layers", "2", "-v"});
    EXPECT_TRUE(Has(one.err, "\nin.lwo: layers 2 \"Head\" (96 points): 0 points moved, 32 values written")) << one.err;
    EXPECT_TRUE(Has(v.err, " values written, 0.")) << v.err;

    Result both = Run({"run", "round", "in.lwo", "-q", "-v"});
    EXPECT_EQ(both.status, 3);
    Result version = Run({"-V"}), longVersion = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, longVersion.out);
    EXPECT_TRUE(Has(version.out, "morphhost " MORPHTOOLS_VERSION "\n"));
}

// The report's edits give the roads the host recorded: build 997 takes the
// per-point scan and writes naming their map, the newest build the fast
// scan and writes into the map selected for writing.
TEST_F(StrictTest, TheReportGivesEachEditsRoads) {
    struct Case {
        std::string build, scan, write;
    };
    const Case cases[] = {{"997", "point records", "by name"}, {"2000", "fast", "by selection"}};
    for (const Case &c : cases) {
        Result r = Run({"run", "reset-abs", "in.lwo", "--current-morph", "Tall", "--build", c.build, "--report", "r.json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Json edits = ReadReport(dir.file("r.json"))["objects"][0]["edits"];
        ASSERT_EQ(edits.items.size(), 1u);
        EXPECT_EQ(edits[0]["roads"]["scan"].text, c.scan) << c.build;
        EXPECT_EQ(edits[0]["roads"]["write"].text, c.write) << c.build;
        EXPECT_EQ(edits[0]["roads"]["position"].kind, Json::String) << c.build;
    }
}

} // namespace
