// morphhost's fault options reach the host's fault plan: each makes the run
// take the command's failure road, and the object is written as the run left it.
#include "fixture.h"

using namespace mhtest;

namespace {

TEST_F(MorphhostTest, FaultOptionsMakeTheHostFail) {
    struct Case {
        std::vector<std::string> options;
        int status;
        std::vector<std::string> messages;
        bool changed; // the object's "pose" got a value
    };
    const Case cases[] = {
        {{}, 0, {}, true},
        {{"--refuse-all-edits"}, 2, {}, false},
        {{"--refuse-edit", "1"}, 2, {}, false},
        {{"--refuse-map-write", "1"}, 2, {}, false},
        {{"--no-write-selection", "1"}, 2, {}, false},
        {{"--fail-fallible-call", "1"}, 1, {"error: Irregular Object"}, false},
        {{"--refuse-mesh-view"}, 1, {"error: Irregular Object"}, false},
        {{"--withhold", "Scene Objects 4"}, 2, {}, false},
    };
    for (const Case &c : cases) {
        // The fault options before the object: each takes its own value only.
        std::vector<std::string> args = {"run", "SetAbsMorphVal"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"obj.lwo", "--current-morph", "pose", "--select", "2", "-o", "out.lwo", "--report",
                                 "report.json"});
        const std::string named = c.options.empty() ? "no fault" : c.options[0];
        Result r = Run(args);
        EXPECT_EQ(r.status, c.status) << named << ": " << r.err;
        EXPECT_EQ(MessageLines(r), c.messages) << named;
        host::Lwo2File out = ReadObject(dir.file("out.lwo"));
        EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, "pose", 2).has_value(), c.changed) << named;
        EXPECT_TRUE(ReadReport(dir.file("report.json"))["objects"][0]["written"].flag) << named;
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

} // namespace
