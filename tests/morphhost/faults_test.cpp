// morphhost's fault options reach the host's fault plan: each makes the run
// take the command's failure road, and the object is written as the run left
// it; but a write the host refused, or memory running out inside a host
// service, fails the object, which is not written.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "host/gltf/gltf_build.h"

using namespace mhtest;

namespace {

TEST_F(MorphhostTest, FaultOptionsMakeTheHostFail) {
    struct Case {
        std::vector<std::string> options;
        int status;
        std::vector<std::string> messages;
        bool written;
        bool changed; // the object's "pose" got a value
    };
    // A write the host refuses is lost where the module cannot see it: the
    // run fails (status 3) with the host fault named, and nothing is written.
    const Case cases[] = {
        {{}, 0, {}, true, true},
        {{"--refuse-all-edits"}, 2, {}, true, false},
        {{"--refuse-edit", "1"}, 2, {}, true, false},
        {{"--refuse-map-write", "1"}, 3, {}, false, false},
        {{"--no-write-selection", "1"}, 3, {}, false, false},
        {{"--fail-fallible-call", "1"}, 1, {"error: Irregular Object"}, true, false},
        {{"--refuse-mesh-view"}, 1, {"error: Irregular Object"}, true, false},
        {{"--withhold", "Scene Objects 4"}, 2, {}, true, false},
    };
    for (const Case &c : cases) {
        // The fault options before the object: each takes its own value only.
        std::vector<std::string> args = {"run", "SetAbsMorphVal"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"obj.lwo", "--current-morph", "pose", "--select", "2", "-o", "out.lwo", "--report",
                                 "report.json"});
        const std::string named = c.options.empty() ? "no fault" : c.options[0];
        std::remove(dir.file("out.lwo").c_str());
        Result r = Run(args);
        EXPECT_EQ(r.status, c.status) << named << ": " << r.err;
        EXPECT_EQ(MessageLines(r), c.messages) << named;
        const Json report = ReadReport(dir.file("report.json"))["objects"][0];
        EXPECT_EQ(report["written"].flag, c.written) << named;
        if (!c.written) {
            EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"obj.lwo", "report.json"})) << named;
            EXPECT_NE(r.err.find("host fault in SetAbsMorphVal: write lost: "), std::string::npos) << r.err;
            ASSERT_FALSE(report["hostFaults"].items.empty()) << named;
            EXPECT_EQ(report["hostFaults"][0].text.rfind("write lost: ", 0), 0u) << named;
            continue;
        }
        host::Lwo2File out = ReadObject(dir.file("out.lwo"));
        EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, "pose", 2).has_value(), c.changed) << named;
    }

    // A panel that cannot be made, or a control that cannot be added, ends
    // the run before any edit, with no panel recorded.
    for (const char *option : {"--fail-panel-create", "--fail-control-add"}) {
        Result r = Run({"run", "Dedud_Aviv", "obj.lwo", option, "1", "-o", "out.lwo", "--report", "report.json"});
        EXPECT_EQ(r.status, 0) << option << ": " << r.err;
        const Json report = ReadReport(dir.file("report.json"))["objects"][0];
        EXPECT_TRUE(report["panels"].items.empty()) << option;
        EXPECT_EQ(ReadBytes(dir.file("out.lwo")), original) << option;
    }
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--refuse-edit", "0"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("refuse-edit '0' is outside 1-"), std::string::npos) << r.err;
}

// A lost write fails its object in a batch (the other objects still stand
// on their own) and fails a session, which then writes nothing.
TEST_F(MorphhostTest, ALostWriteFailsItsObjectInBatchesAndSessions) {
    WriteBytes(dir.file("two.lwo"), original);
    // The second write of each run refused: with two points selected every
    // object loses one; with one, none does.
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "two.lwo", "--current-morph", "pose", "--select", "0,2",
                    "--refuse-map-write", "2", "--output-dir", "out", "--report", "report.json"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("write lost: setSelectedMapValue of point 2: refused by the fault plan"), std::string::npos)
        << r.err;
    Json report = ReadReport(dir.file("report.json"));
    ASSERT_EQ(report["objects"].items.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(report["objects"][i]["exitStatus"].number, 3) << i;
        EXPECT_FALSE(report["objects"][i]["written"].flag) << i;
    }
    // Nothing written (the folder is made only for a file to write).
    EXPECT_TRUE(!std::filesystem::exists(dir.file("out")) || ListDir(dir.file("out")).empty());

    r = Run({"run", "SetAbsMorphVal", "obj.lwo", "two.lwo", "--current-morph", "pose", "--select", "2",
             "--refuse-map-write", "2", "--output-dir", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.file("out")), (std::vector<std::string>{"obj.lwo", "two.lwo"}));

    WriteText(dir.file("script.txt"), "load obj.lwo\ncurrent-morph pose\nselect 0,2\nrun SetAbsMorphVal\nsave s.lwo\n");
    r = Run({"session", "script.txt", "--refuse-map-write", "2", "--report", "session.json"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("write lost: setSelectedMapValue of point 2"), std::string::npos) << r.err;
    // A failed session writes nothing but its report, which names the fault.
    EXPECT_FALSE(std::ifstream(dir.file("s.lwo")).good());
    EXPECT_EQ(ReadBytes(dir.file("obj.lwo")), original);
    Json session = ReadReport(dir.file("session.json"));
    EXPECT_EQ(session["exitStatus"].number, 3);
    EXPECT_TRUE(session["written"].items.empty());
    ASSERT_EQ(session["runs"].items.size(), 1u);
    EXPECT_EQ(session["runs"][0]["exitStatus"].number, 3);
    ASSERT_FALSE(session["runs"][0]["hostFaults"].items.empty());
    EXPECT_EQ(session["runs"][0]["hostFaults"][0].text.rfind("write lost: setSelectedMapValue of point 2", 0), 0u);
}

// Memory running out inside a host service (the n-th call of the run) fails
// that call at the host's side: each object ends with status 3 "out of
// memory", is not written and leaves no temporary file, LWO2 and glTF alike;
// with n past the run's calls the batch is written as usual; a session with
// such a run writes nothing.
TEST_F(MorphhostTest, MemoryRunningOutInAHostServiceFailsTheObject) {
    WriteBytes(dir.file("sample.glb"), host::BuildSampleGlb());
    for (const char *n : {"1", "12", "40", "1000000"}) {
        SCOPED_TRACE(n);
        std::filesystem::remove_all(dir.file("out"));
        Result r = Run({"run", "MorphModAnyAxis", "obj.lwo", "sample.glb", "--fail-service-memory", n, "--panel",
                        "set #14 0.5; accept", "--output-dir", "out", "--report", "report.json"});
        const Json report = ReadReport(dir.file("report.json"));
        ASSERT_EQ(report["objects"].items.size(), 2u);
        if (std::string(n) == "1000000") {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ListDir(dir.file("out")), (std::vector<std::string>{"obj.lwo", "sample.glb"}));
            continue;
        }
        EXPECT_EQ(r.status, 3) << r.err;
        for (const char *object : {"obj.lwo", "sample.glb"})
            EXPECT_NE(r.err.find(std::string("morphhost: ") + object +
                                 ": out of memory (in a host service, running MorphModAnyAxis)"),
                      std::string::npos)
                << r.err;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(report["objects"][i]["exitStatus"].number, 3) << i;
            EXPECT_FALSE(report["objects"][i]["written"].flag) << i;
        }
        EXPECT_TRUE(!std::filesystem::exists(dir.file("out")) || ListDir(dir.file("out")).empty());
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"obj.lwo", "report.json", "sample.glb"}));
    }
    WriteText(dir.file("script.txt"), "load sample.glb\nrun MorphModAnyAxis set #14 0.5; accept\nsave s.glb\n");
    Result r = Run({"session", "script.txt", "--fail-service-memory", "5"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("out of memory (in a host service, running MorphModAnyAxis)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.glb")));
}

} // namespace
