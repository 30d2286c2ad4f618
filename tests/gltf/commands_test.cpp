// Every command on a .glb object gives what it gives on the same object held
// as LWO2: morphhost runs each on both files of one object, and the objects
// it writes are compared to the bit, with the statuses and messages.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "helpers.h"
#include "host/gltf/gltf_build.h"
#include "tests/morphhost/harness.h"

namespace gltftest {

// Defined ahead of the unnamed namespace, so it has external linkage and other sources of the
// suite can call it. The folder comes from the build through the MORPHTOOLS_GLTF_OUTPUTS macro and
// is made on first use; a folder that already exists is no error.
void KeepOutput(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::filesystem::create_directories(MORPHTOOLS_GLTF_OUTPUTS);
    mhtest::WriteBytes(std::string(MORPHTOOLS_GLTF_OUTPUTS) + "/" + name + ".glb", bytes);
}

namespace {

// One row of the table below, filled by position, so the order of the members matters. A negative
// status would leave the exact value open and only require both runs to agree. The message is
// looked for as a substring of standard error, so a prefix such as "info: " is enough.
struct CommandCase {
    const char *label;
    std::vector<std::string> args; // after "run", before the file names
    int status;
    const char *message; // a line standard error must hold, or null
    bool changes;        // the command changes the object
};

// Message lines without the file names they may carry.
std::vector<std::string> Messages(const mhtest::Result &r) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    // Lines of other kinds are dropped; the rest stay whole and in order, and the caller therefore
    // compares wording and sequence alike.
    std::vector<std::string> lines;
    for (const std::string &line : r.errLines())
        if (line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0 || line.rfind("info: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(GltfCommands, EveryCommandGivesOnGlbWhatItGivesOnLwo2) {
    // The arguments go to both runs unchanged, so a script may name only maps and points that both
    // files of the object have. The last two rows change nothing: one cancels its panel, the other
    // ends with status 1 for want of an absolute morph.
    const std::vector<CommandCase> cases = {
        {"apply", {"Apply_Morphs", "--select", "all", "--panel", "set slot1 \"Smile\"; set pct1 50; set slot2 \"Wave\"; accept"}, 0, nullptr, true},
        {"round", {"RozezEredaDaror", "--select", "all", "--panel", "set map \"Wave\"; set digit 2; accept"}, 0, "info: ", true},
        {"round-all", {"RozezEredaDaror", "--select", "all", "--panel", "set all on; set digit 3; accept"}, 0, "info: ", true},
        {"mirror", {"MorphModAnyAxis", "--select", "all", "--panel",
                    "set map \"Smile\"; set operation multi; set x off; set z off; set force off; set factor-y -1; accept"}, 0, nullptr, true},
        {"force-new", {"MorphModAnyAxis", "--select", "0-9", "--panel",
                       "set #0 \"Fist\"; set #2 0; set #4 0; set #14 0.5; accept"}, 0, nullptr, true},
        {"zero", {"MorphModAnyAxis", "--select", "0-19", "--panel",
                  "set map \"Smile\"; set operation multi; set factor-x 0; set factor-y 0; set factor-z 0; accept"}, 0, nullptr, true},
        {"scale", {"Scale_Morph", "--panel", "set 0x8002 \"Wave\"; set 0x8008 0.5; set 0x8003 \"ゼロ\"; accept"}, 0, nullptr, true},
        {"scale-base", {"Scale_Morph", "--panel", "set 0x8002 \"Smile\"; set 0x8008 2; set 0x8003 \"ゼロ\"; set 0x8005 1; accept"}, 0, nullptr, true},
        {"rotate", {"Ruzera_Vazar", "--panel", "set 0x8002 \"Wave\"; set 0x800b 1; set 0x800a 90; set 0x8005 1; accept"}, 0, nullptr, true},
        {"diff", {"Dedud_Aviv", "--select", "all", "--panel", "set mode relative; set src1 \"Smile\"; set src2 \"Wave\"; set dst1 \"Blink\"; accept"}, 0, nullptr, true},
        {"diff2", {"Dedud_Aviv2", "--select", "all", "--panel", "cancel"}, 0, nullptr, false},
        {"set-abs", {"SetAbsMorphVal", "--select", "all"}, 1, "need sel AbsMorph", false},
    };
    mhtest::TempDir dir;
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    host::ObjectFile read = Read(glb);
    const std::vector<uint8_t> lwo = Lwo2Twin(read.object());
    // Checked before any command runs, so that a difference found later comes from running the
    // command or writing its result and not from making the twin.
    ExpectSameObject(read.object(), Read(lwo).object(), "the twin as read");
    mhtest::WriteBytes(dir.file("in.glb"), glb);
    mhtest::WriteBytes(dir.file("in.lwo"), lwo);
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The two command lines differ only in the names of their input and output files.
        std::vector<std::string> onGlb = {"run"}, onLwo = {"run"};
        onGlb.insert(onGlb.end(), c.args.begin(), c.args.end());
        onLwo.insert(onLwo.end(), c.args.begin(), c.args.end());
        onGlb.insert(onGlb.end(), {"in.glb", "-o", "out.glb"});
        onLwo.insert(onLwo.end(), {"in.lwo", "-o", "out.lwo"});
        const mhtest::Result g = mhtest::Morphhost(onGlb, dir.path()), l = mhtest::Morphhost(onLwo, dir.path());
        if (c.status >= 0) {
            EXPECT_EQ(g.status, c.status) << g.err;
        }
        // Compared even where the row gives a status, so that a failure shows the standard error
        // of both runs.
        EXPECT_EQ(g.status, l.status) << g.err << l.err;
        EXPECT_EQ(Messages(g), Messages(l));
        if (c.message) {
            EXPECT_NE(g.err.find(c.message), std::string::npos) << g.err;
        }
        EXPECT_EQ(g.err.find("were not used"), std::string::npos) << g.err;
        // Status 3 is a refusal that writes no output, so there is nothing to compare. Status 1
        // does not stop here: the set-abs row still has its two outputs read and compared.
        if (l.status == 3) continue;
        const std::vector<uint8_t> written = mhtest::ReadBytes(dir.file("out.glb"));
        if (c.changes) {
            // The whole files are compared as bytes. EXPECT_TRUE on the comparison keeps a failure
            // from printing the contents of both vectors.
            EXPECT_TRUE(written != glb) << "the command changed nothing";
        }
        KeepOutput(std::string("command-") + c.label, written);
        host::ObjectFile outGlb = Read(written), outLwo = Read(mhtest::ReadBytes(dir.file("out.lwo")));
        // A fatal check: it returns from the test, so the rows after a failing one do not run.
        ASSERT_EQ(outGlb.format, host::ObjectFormat::Gltf) << "an output has the format of its input";
        ExpectSameObject(outLwo.object(), outGlb.object(), c.label);
    }
}

TEST(GltfCommands, InfoShowsMeshesTargetsAndWeights) {
    mhtest::TempDir dir;
    mhtest::WriteBytes(dir.file("in.glb"), host::BuildSampleGlb());
    const mhtest::Result r = mhtest::Morphhost({"info", "in.glb"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Each text is searched for on its own, so the order of the lines is left open. Meshes count
    // from 0 and layers from 1, which is why mesh 0 stands beside layer 1. Its three default
    // weights answer to its three targets.
    for (const char *line : {"layer 1 \"Head\": 60 points", "layer 2 \"Hand\": 16 points", "MORF \"Wave\": dimension 3, 46 values",
                             "MORF \"Blink\": dimension 3, 20 values", "mesh 0 (layer 1): 2 primitives, 3 targets, default weights 0, 0.5, 0"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(GltfCommands, StandardInputAndOutputKeepTheFormat) {
    mhtest::TempDir dir;
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    mhtest::WriteBytes(dir.file("in.glb"), glb);
    const mhtest::Result r = mhtest::Morphhost({"run", "Dedud_Aviv2", "-", "--panel", "cancel", "-o", "-"}, dir.path(),
                                               dir.file("in.glb"));
    // With the panel cancelled the output must equal the input byte for byte. Any message printed
    // to standard output would mix with the file and fail this too, so messages belong on standard
    // error.
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), glb) << r.err;
}

TEST(GltfCommands, RefusedFilesAreNamedAndNothingIsWritten) {
    // Each fixture is the sample with one feature morphhost does not read.
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    std::string text;
    std::vector<uint8_t> bin;
    ASSERT_TRUE(host::UnpackGlb(glb, text, bin));
    const nlohmann::json json = nlohmann::json::parse(text);
    // The first member is both the trace label and the text the error must contain; the second is
    // a JSON merge patch. Such a patch replaces arrays whole, so the buffers edit has to restate
    // the first buffer, with the length of the unpacked chunk, before adding a second one whose
    // body.bin is not in the folder.
    const std::vector<std::pair<std::string, nlohmann::json>> edits = {
        {"Draco", {{"extensionsUsed", {"KHR_draco_mesh_compression"}}, {"extensionsRequired", {"KHR_draco_mesh_compression"}}}},
        {"XYZ_warp, which morphhost does not understand", {{"extensionsUsed", {"XYZ_warp"}}, {"extensionsRequired", {"XYZ_warp"}}}},
        {"its file 'body.bin' cannot be read", {{"buffers", {{{"byteLength", bin.size()}}, {{"uri", "body.bin"}, {"byteLength", 8}}}}}},
    };
    mhtest::TempDir dir;
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.first);
        // Patched from a fresh copy each time, so that the edits do not pile up and each refusal
        // has a single cause.
        nlohmann::json changed = json;
        changed.merge_patch(edit.second);
        mhtest::WriteBytes(dir.file("in.glb"), host::PackGlb(changed.dump(), bin));
        const mhtest::Result r =
            mhtest::Morphhost({"run", "Dedud_Aviv2", "in.glb", "--panel", "cancel", "-o", "out.glb"}, dir.path());
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(edit.first), std::string::npos) << r.err;
        // The full listing also catches a temporary file left behind, which a look for out.glb
        // alone would miss.
        EXPECT_EQ(mhtest::ListDir(dir.path()), (std::vector<std::string>{"in.glb"})) << "nothing written";
    }
    // A glTF JSON file, under any name, is read as one: the JSON of a .glb
    // names no bytes for its buffer.
    mhtest::WriteText(dir.file("in.glb"), json.dump());
    const mhtest::Result r = mhtest::Morphhost({"info", "in.glb"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("buffers[0] has no uri"), std::string::npos) << r.err;
}

TEST(GltfCommands, TheReportNotesWhatTheFileCannotHold) {
    mhtest::TempDir dir;
    mhtest::WriteBytes(dir.file("in.glb"), host::BuildSampleGlb());
    const mhtest::Result r = mhtest::Morphhost(
        {"run", "Apply_Morphs", "in.glb", "--select", "all", "--panel", "set slot1 \"Smile\"; accept", "-o", "out.glb",
         "--report", "report.json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("normals and tangents"), std::string::npos) << r.err;
    std::string error;
    // The lambda is called on the spot to turn the bytes of the report into the string the parser
    // takes.
    const mhtest::Json report = mhtest::ParseJson([&] {
        const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file("report.json"));
        return std::string(bytes.begin(), bytes.end());
    }(), error);
    ASSERT_TRUE(error.empty()) << error;
    const mhtest::Json &notes = report["objects"][0]["fileNotes"];
    // Fatal, because the next line indexes the first note.
    ASSERT_EQ(notes.items.size(), 1u);
    // Only the start of the note is fixed; the rest of its wording may change without breaking the
    // test.
    EXPECT_EQ(notes[0].text.rfind("warning: mesh 0 'Head': the base positions moved", 0), 0u) << notes[0].text;
}

TEST(GltfCommands, RefusedWritesLeaveNothing) {
    // Removing the weights' animation is out of reach of a command; a map new
    // to the animated mesh is refused with status 3 and nothing written.
    host::GlbSpec spec;
    host::ObjectFile sample = Read(host::BuildSampleGlb());
    (void)sample;
    host::GlbMeshSpec mesh;
    mesh.name = "Face";
    host::GlbPrimitiveSpec p;
    p.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    p.targets.push_back({{0, 0.5f, 0, 0, 0, 0, 0, 0, 0}, false});
    mesh.primitives = {p};
    mesh.targetNames = {"Smile"};
    mesh.weights = {0};
    // Copied once the first mesh is complete, so the two share geometry and weights and differ
    // only in mesh name and target name. "Frown" thus exists in the object but not on the first
    // mesh, the one whose weights are animated.
    host::GlbMeshSpec other = mesh;
    other.name = "Other";
    other.targetNames = {"Frown"};
    spec.meshes = {mesh, other};
    spec.animateFirstWeights = true;
    mhtest::TempDir dir;
    mhtest::WriteBytes(dir.file("in.glb"), host::BuildGlb(spec));
    // Every point is selected, so "Frown" would reach the first mesh as a second target. In glTF
    // an animation of weights stores one value per target for each keyframe, so its data for one
    // target would no longer fit.
    const mhtest::Result r = mhtest::Morphhost(
        {"run", "MorphModAnyAxis", "in.glb", "--select", "all", "--panel",
         "set #0 \"Frown\"; set #2 0; set #4 0; set #14 0.5; accept", "-o", "out.glb"}, dir.path());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("weights are animated"), std::string::npos) << r.err;
    EXPECT_FALSE(mhtest::Exists(dir.file("out.glb")));
    EXPECT_EQ(mhtest::ListDir(dir.path()), (std::vector<std::string>{"in.glb"})) << "no temporary file left";
}

} // namespace
} // namespace gltftest
