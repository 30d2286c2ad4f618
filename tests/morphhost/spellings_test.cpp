// How names, numbers and failures are written on the command line and in
// messages: objects whose names start with - after "--", map names of the
// form TYPE:NAME refused as new names, names with control bytes and NULs
// given as info prints them, thresholds out of a double's range, library
// errors in plain words, and a session report that would replace the
// session's script or an object it loads.
#include <cstring>
#include <filesystem>

#include "fixture.h"

using namespace mhtest;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A binary glTF file with its JSON chunk replaced by `json` (padded with blanks).
std::vector<uint8_t> WithJson(const std::vector<uint8_t> &glb, std::string json) {
    auto word = [&](std::size_t at) {
        return uint32_t(glb[at]) | uint32_t(glb[at + 1]) << 8 | uint32_t(glb[at + 2]) << 16 | uint32_t(glb[at + 3]) << 24;
    };
    const uint32_t jsonLength = word(12);
    while (json.size() % 4) json += ' ';
    std::vector<uint8_t> out(glb.begin(), glb.begin() + 12);
    auto put = [&](uint32_t value) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(value >> (8 * k)));
    };
    put(uint32_t(json.size()));
    put(word(16));
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), glb.begin() + 20 + jsonLength, glb.end());
    const uint32_t total = uint32_t(out.size());
    for (int k = 0; k < 4; ++k) out[8 + k] = uint8_t(total >> (8 * k));
    return out;
}

std::string JsonOf(const std::vector<uint8_t> &glb) {
    const uint32_t length = uint32_t(glb[12]) | uint32_t(glb[13]) << 8 | uint32_t(glb[14]) << 16 | uint32_t(glb[15]) << 24;
    return std::string(glb.begin() + 20, glb.begin() + 20 + length);
}

// Objects after "--" may start with - (also in worker processes); before
// it such a word is an unknown option.
TEST_F(MorphhostTest, ObjectsAfterTheSeparatorMayStartWithADash) {
    for (const char *name : {"--odd.lwo", "-b.lwo"}) WriteBytes(dir.file(name), original);
    Result refused = Run({"run", "SetAbsMorphVal", "--odd.lwo", "--current-morph", "pose", "-o", "out.lwo"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_FALSE(Exists(dir.file("out.lwo")));
    Result one = Run({"run", "SetAbsMorphVal", "--current-morph", "pose", "-o", "out.lwo", "--", "--odd.lwo"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(Exists(dir.file("out.lwo")));
    Result batch = Run({"run", "SetAbsMorphVal", "--current-morph", "pose", "--output-dir", "out", "-j", "2", "--",
                        "--odd.lwo", "-b.lwo"});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(ListDir(dir.file("out")), (std::vector<std::string>{"--odd.lwo", "-b.lwo"}));
}

// A new map name of the form TYPE:NAME would name another map wherever maps
// are named: it is refused, by map and by a session's map step.
TEST_F(MorphhostTest, ANewMapNameOfTheFormTypeColonNameIsRefused) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"map", "add", "obj.lwo", "MORF", "SPOT:pose", "-o", "out.lwo"},
          std::vector<std::string>{"map", "rename", "obj.lwo", "smile", "MORF:grin", "-o", "out.lwo"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(Has(r.err, "has the form TYPE:NAME")) << r.err;
        EXPECT_FALSE(Exists(dir.file("out.lwo")));
    }
    WriteText(dir.file("s.txt"), "load obj.lwo\nmap copy smile MORF:x\nsave out.lwo\n");
    Result session = Run({"session", "s.txt"});
    EXPECT_EQ(session.status, 3);
    EXPECT_TRUE(Has(session.err, "s.txt:2: map name 'MORF:x' has the form TYPE:NAME")) << session.err;
    // Such a name read from a file is still found by its own spelling.
    EXPECT_EQ(Run({"map", "copy", "obj.lwo", "smile", "grin", "-o", "out.lwo"}).status, 0);
}

// A name with a control byte (LWO2) or a NUL (glTF) is given as info prints
// it, between its quotes.
TEST_F(MorphhostTest, NamesWithControlBytesAreGivenAsInfoPrintsThem) {
    LayerSpec layer{1, "l", {{0, 0, 0}, {1, 1, 1}}, {}};
    layer.maps.push_back({"MORF", "a\x01" "b", 3, {{1, {0.5f, 0, 0}}}});
    WriteBytes(dir.file("ctl.lwo"), BuildLwo2({layer}));
    Result info = Run({"info", "ctl.lwo"});
    ASSERT_TRUE(Has(info.out, "MORF \"a\\x01b\"")) << info.out;
    Result values = Run({"values", "ctl.lwo", "a\\x01b", "--select", "map:a\\x01b"});
    EXPECT_EQ(values.status, 0) << values.err;
    EXPECT_EQ(values.out, "point,layer,x,y,z,value1,value2,value3\n1,1,1,1,1,0.5,0,0\n");

    const std::vector<uint8_t> sample = ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.glb");
    std::string json = JsonOf(sample);
    const std::size_t at = json.find("\"Blink\"");
    ASSERT_NE(at, std::string::npos);
    json.replace(at, 7, "\"Bl\\u0000nk\"");
    WriteBytes(dir.file("zero.glb"), WithJson(sample, json));
    info = Run({"info", "zero.glb"});
    ASSERT_TRUE(Has(info.out, "MORF \"Bl\\x00nk\": dimension 3, 20 values")) << info.out << info.err;
    values = Run({"values", "zero.glb", "Bl\\x00nk", "--select", "map:Bl\\x00nk", "--format", "json"});
    EXPECT_EQ(values.status, 0) << values.err;
    EXPECT_TRUE(Has(values.out, "\"name\":\"Bl\\u0000nk\"")) << values.out;
    EXPECT_EQ(Run({"info", "zero.glb", "--select", "map:Bl\\x00nk"}).status, 0);
}

// A threshold too large or too small for a double is refused alike, rather
// than one taken as an infinity and the other as 0.
TEST_F(MorphhostTest, ThresholdsOutOfRangeAreRefusedAlike) {
    for (const char *spec : {"x>1e400", "x>1e-400", "weight:w<-1e999"}) {
        Result r = Run({"info", "obj.lwo", "--select", spec});
        EXPECT_EQ(r.status, 3) << spec;
        EXPECT_TRUE(Has(r.err, "is not a number in range")) << r.err;
    }
    EXPECT_EQ(Run({"info", "obj.lwo", "--select", "x>1e-30"}).status, 0);
}

// A library's own error text never reaches a message: a glTF file whose
// JSON does not parse is said to hold a syntax error, and where.
TEST_F(MorphhostTest, LibraryErrorsAreToldInPlainWords) {
    const std::vector<uint8_t> sample = ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.glb");
    WriteBytes(dir.file("bad.glb"), WithJson(sample, "{\"asset\": {\"version\": \"2.0\"}, oops}"));
    Result r = Run({"info", "bad.glb"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Has(r.err, "the JSON chunk does not parse: a syntax error at byte 31")) << r.err;
    EXPECT_FALSE(Has(r.err, "json.exception")) << r.err;
    EXPECT_FALSE(Has(r.err, "parse_error")) << r.err;
}

// The report of a session that fails before its first step (tested with
// the other failed sessions) never replaces the script or an object the
// session loads: such a report is refused, and nothing is written.
TEST_F(MorphhostTest, ASessionReportNeverReplacesItsScriptOrObjects) {
    WriteText(dir.file("s.txt"), "load obj.lwo\nfrobnicate\n");
    for (const char *report : {"s.txt", "obj.lwo"}) {
        const std::vector<uint8_t> before = ReadBytes(dir.file(report));
        Result r = Run({"session", "s.txt", "--report", report});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(ReadBytes(dir.file(report)), before) << report;
    }
    WriteText(dir.file("s.txt"), "load obj.lwo\nsave out.lwo\n");
    Result loaded = Run({"session", "s.txt", "--report", "obj.lwo"});
    EXPECT_EQ(loaded.status, 3);
    EXPECT_TRUE(Has(loaded.err, "report 'obj.lwo' is also an object the session loads")) << loaded.err;
    EXPECT_EQ(ReadBytes(dir.file("obj.lwo")), original);
    EXPECT_FALSE(Exists(dir.file("out.lwo")));
}

} // namespace
