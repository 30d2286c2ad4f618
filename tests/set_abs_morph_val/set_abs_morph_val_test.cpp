// SetAbsMorphVal end to end: the built module loaded through the host, run on
// a small two-layer object; a spy between the module and the host's command
// context shows which road through the edit each build tier takes.
#include <cstring>
#include <string>
#include <vector>

#include "tests/frame/edit_spy.h"
#include "tests/support/harness.h"

namespace {

using Calls = std::vector<std::string>;

// Layer 1 (foreground): points 0-3; layer 2 (background): points 4-5.
// 'SPOT' "pose" holds values on points 0, 1, 2 and 4, not on 3; a second
// 'SPOT' map and a 'MORF' map of the same name hold values on every point.
host::Object MakeObject()
{
    return support::ObjectBuilder()
        .fileName("/objects/head.lwo")
        .layer(1)
        .points({{0.5f, 1.0f, -2.0f}, {3.25f, 0.0f, 1.5f}, {-1.0f, -1.0f, 4.0f}, {7.0f, 8.0f, 9.0f}})
        .layer(2)
        .points({{0.1f, 0.2f, 0.3f}, {5.5f, 6.5f, 7.5f}})
        .spot("pose", {{0, {100, 101, 102}}, {1, {103, 104, 105}}, {2, {106, 107, 108}},
                       {4, {112, 113, 114}}})
        .mapEverywhere(MAP_TYPE_SPOT, "other", {-50, -51, -52})
        .mapEverywhere(MAP_TYPE_MORF, "pose", {0.25f, 0.5f, 0.75f})
        .build();
}

class SetAbsMorphValTest : public support::ModuleTest {
protected:
    host::Object before;

    void SetUp() override
    {
        ModuleTest::SetUp();
        before = useObject(MakeObject());
        state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
        state().selectPoints(object(), {0, 3, 4}); // 4 lies in the background layer
    }

    // One activation through the spy, with the given version and server data.
    int RunSpied(EditSpy &spy, int version = 3, void *serverData = nullptr)
    {
        const host::ServerInfo *server = module().find("SetAbsMorphVal");
        if (!server) {
            ADD_FAILURE() << "no SetAbsMorphVal server";
            return -1;
        }
        modeller().beginRun();
        int result = server->activate(version, modeller().globalLookup(), &spy.context, serverData);
        modeller().finishRun();
        EXPECT_EQ(record().faultText(), "");
        return result;
    }

    // The object as it should be after a run: "pose" holds the base
    // positions of the selected foreground points 0 and 3, and is marked as
    // changed.
    host::Object Reset() const
    {
        host::Object expected = before;
        host::VertexMap *pose = expected.findMap(MAP_TYPE_SPOT, "pose");
        for (uint32_t p : {0u, 3u}) {
            std::memcpy(&pose->values[3 * p], &expected.positions[3 * p], 3 * sizeof(float));
            pose->present[p] = 1;
        }
        pose->changed = true; // and no other map
        return expected;
    }
};

// Each tier of host builds takes its own road through the edit; all must
// leave the selected foreground points' values at their base positions and
// change nothing else.
TEST_F(SetAbsMorphValTest, SelectedPointsTakeTheirBasePositionsOnEveryBuildTier)
{
    const std::string byName = "setMapValue SPOT pose 3";
    struct Case {
        uint32_t build;
        Calls calls;
    } cases[] = {
        {900, {"begin 1", "pointScan", byName, byName, "done 0"}},
        {997, {"begin 1", "pointScan", byName, byName, "done 0"}},
        {998, {"begin 1", "fastPointScan selected", byName, byName, "done 0"}},
        {1447, {"begin 1", "fastPointScan selected", byName, byName, "done 0"}},
        {1448, {"begin 1", "selectMapForWrite SPOT pose 3", "fastPointScan selected",
                "setSelectedMapValue", "setSelectedMapValue", "done 0"}},
        {0xFFF, {"begin 1", "selectMapForWrite SPOT pose 3", "fastPointScan selected",
                 "setSelectedMapValue", "setSelectedMapValue", "done 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        useObject(before);
        state().selectPoints(object(), {0, 3, 4});
        state().build = c.build;
        EditSpy spy(modeller().commandContext());
        ASSERT_EQ(RunSpied(spy), ACTIVATE_OK);

        EXPECT_EQ(spy.calls, c.calls);
        EXPECT_TRUE(support::SameObject(object(), Reset()));
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(record().commands.empty()); // already in point mode
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
        EXPECT_EQ(record().valuesWritten, 2u);
        EXPECT_EQ(record().viewsTaken, 1);
        EXPECT_EQ(record().viewsReleased, 1);
        EXPECT_TRUE(record().undo.empty());
        EXPECT_EQ(record().allocations, 0u); // the command allocates nothing
    }
}

// The Product Info word itself decides: bits 4-15 of 0x3E5 are the older
// scans' last build, 0x3E6 the newer scans' first.
TEST_F(SetAbsMorphValTest, BuildFieldOfTheProductWordPicksTheScan)
{
    for (uint32_t build : {0x3E5u, 0x3E6u}) {
        SCOPED_TRACE(build);
        useObject(before);
        state().selectPoints(object(), {0, 3});
        state().build = build;
        state().major = 8;
        EditSpy spy(modeller().commandContext());
        ASSERT_EQ(RunSpied(spy), ACTIVATE_OK);
        EXPECT_EQ(spy.count("pointScan"), build == 0x3E5u ? 1 : 0);
        EXPECT_EQ(spy.count("fastPointScan selected"), build == 0x3E5u ? 0 : 1);
        EXPECT_TRUE(support::SameObject(object(), Reset()));
    }
}

TEST_F(SetAbsMorphValTest, WithoutACurrentAbsoluteMorphOnlyWarns)
{
    struct Case {
        uint32_t type;
        const char *name;
    } cases[] = {{MAP_TYPE_MORF, "pose"}, {0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.type)
            state().setCurrentMorph(c.type, c.name);
        else
            state().clearCurrentMorph();
        state().selectionMode = 1; // polygon mode: still no switch
        ASSERT_EQ(run("SetAbsMorphVal"), ACTIVATE_OK);
        EXPECT_TRUE(support::MessagesWere(record(), {"warning: need sel AbsMorph"}));
        ASSERT_EQ(record().messages.size(), 1u);
        EXPECT_FALSE(record().messages[0].hasSecond);
        EXPECT_TRUE(record().commands.empty());
        EXPECT_TRUE(record().edits.empty());
        EXPECT_EQ(record().viewsTaken, 0);
        EXPECT_TRUE(support::SameObject(object(), before));
    }
}

TEST_F(SetAbsMorphValTest, OutsidePointModeSwitchesBeforeTheEdit)
{
    for (uint32_t major : {8u, 9u}) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE(std::to_string(major) + "/" + std::to_string(mode));
            useObject(before);
            state().selectPoints(object(), {0, 3, 4});
            state().major = major;
            state().selectionMode = mode;
            ASSERT_EQ(run("SetAbsMorphVal"), ACTIVATE_OK);
            ASSERT_EQ(record().commands.size(), 1u);
            const host::CommandRecord &command = record().commands[0];
            EXPECT_EQ(command.selectionCode, EDIT_SELECT_USER);
            if (major == 9) {
                EXPECT_EQ(command.name, "POINT_MODE");
                EXPECT_TRUE(command.arguments.empty());
            } else {
                EXPECT_EQ(command.name, "SEL_POINT");
                ASSERT_EQ(command.arguments.size(), 4u);
                EXPECT_EQ(command.arguments[0].type, static_cast<uint32_t>(ARGUMENT_STRING));
                EXPECT_EQ(command.arguments[0].text, "CLEAR");
                EXPECT_EQ(command.arguments[1].type, static_cast<uint32_t>(ARGUMENT_STRING));
                EXPECT_EQ(command.arguments[1].text, "VOLUME");
                for (int a = 2; a < 4; ++a) {
                    EXPECT_EQ(command.arguments[a].type, static_cast<uint32_t>(ARGUMENT_VECTOR));
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(command.arguments[a].vector[k], 10000.0);
                }
            }
            ASSERT_EQ(record().edits.size(), 1u);
            EXPECT_LT(command.order, record().edits[0].beginOrder);
            EXPECT_TRUE(support::SameObject(object(), Reset()));
        }
    }
}

TEST_F(SetAbsMorphValTest, NoMeshViewIsAnIrregularObject)
{
    faults().refuseMeshView = true;
    ASSERT_EQ(run("SetAbsMorphVal"), ACTIVATE_OK);
    EXPECT_TRUE(support::MessagesWere(record(), {"error: Irregular Object"}));
    ASSERT_EQ(record().messages.size(), 1u);
    EXPECT_FALSE(record().messages[0].hasSecond);
    EXPECT_TRUE(record().edits.empty());
    EXPECT_TRUE(support::SameObject(object(), before));
}

TEST_F(SetAbsMorphValTest, MissingServiceOrRefusedEditGivesTwoSilently)
{
    for (const char *service : {SERVICE_MESSAGES, SERVICE_STATE_QUERY, SERVICE_SCENE_OBJECTS}) {
        SCOPED_TRACE(service);
        faults().clear();
        faults().withhold(service);
        EXPECT_EQ(run("SetAbsMorphVal"), ACTIVATE_BAD_HOST);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(record().edits.empty());
        EXPECT_TRUE(record().commands.empty());
        // All three are asked for, whichever is missing.
        EXPECT_TRUE(record().lookedUp(SERVICE_SCENE_OBJECTS));
        EXPECT_TRUE(support::SameObject(object(), before));
    }
    faults().clear();
    faults().refuseAllEdits = true;
    EXPECT_EQ(run("SetAbsMorphVal"), ACTIVATE_BAD_HOST);
    EXPECT_TRUE(support::NoMessages(record()));
    ASSERT_EQ(record().edits.size(), 1u);
    EXPECT_TRUE(record().edits[0].refused);
    EXPECT_EQ(record().viewsTaken, 1);
    EXPECT_EQ(record().viewsReleased, 1);
    EXPECT_TRUE(support::SameObject(object(), before));
}

TEST_F(SetAbsMorphValTest, NothingSelectedBeginsAndEndsTheEditOnly)
{
    for (uint32_t build : {997u, 1447u, 2000u}) {
        SCOPED_TRACE(build);
        state().selectNone();
        state().build = build;
        ASSERT_EQ(run("SetAbsMorphVal"), ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
        EXPECT_EQ(record().valuesWritten, 0u);
        EXPECT_TRUE(support::SameObject(object(), before)); // not even marked as changed
    }
}

// The interface version and the server data are not read.
TEST_F(SetAbsMorphValTest, AnyInterfaceVersionBehavesTheSame)
{
    for (int version : {0, -1, 99}) {
        SCOPED_TRACE(version);
        useObject(before);
        state().selectPoints(object(), {0, 3, 4});
        EditSpy spy(modeller().commandContext());
        EXPECT_EQ(RunSpied(spy, version, reinterpret_cast<void *>(static_cast<uintptr_t>(0x1234))),
                  ACTIVATE_OK);
        EXPECT_TRUE(support::SameObject(object(), Reset()));
    }
}

// The host's records say which road each build took: the older scan with
// its per-point records up to 997, the fast scan above; values named in
// every write up to 1447, the map selected for writing above. The positions
// come from the mesh view, never from the edit.
TEST_F(SetAbsMorphValTest, RecordedRoadsFollowTheBuildOnBothSidesOfEachGate)
{
    using host::ScanKind;
    using host::WriteStyle;
    struct Case {
        uint32_t build;
        ScanKind scan;
        WriteStyle write;
        int selections;
    } cases[] = {
        {997, ScanKind::PointRecords, WriteStyle::ByName, 0},
        {998, ScanKind::Fast, WriteStyle::ByName, 0},
        {1447, ScanKind::Fast, WriteStyle::ByName, 0},
        {1448, ScanKind::Fast, WriteStyle::BySelection, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        useObject(before);
        state().selectPoints(object(), {0, 3, 4});
        state().build = c.build;
        ASSERT_EQ(run("SetAbsMorphVal"), ACTIVATE_OK);
        ASSERT_EQ(record().edits.size(), 1u);
        const host::EditRoads &roads = record().edits[0].roads;
        EXPECT_EQ(roads.scan(), c.scan) << roads.text();
        EXPECT_EQ(roads.pointScans + roads.fastScans, 1);
        EXPECT_EQ(roads.write(), c.write) << roads.text();
        EXPECT_EQ(roads.writesByName + roads.writesBySelection, 2u); // the selected foreground points
        EXPECT_EQ(roads.writeSelections, c.selections);
        EXPECT_EQ(roads.position(), host::PositionLookup::None) << roads.text();
        EXPECT_EQ(record().viewPositions, 2u);
        EXPECT_TRUE(support::SameObject(object(), Reset()));
    }
}

// The host's fault plan refuses the second value written, on each tier: the
// command stops there, discards the edit and reports 2.
// A value or a map the host will not take is lost where the module cannot
// see it (the interface gives writes no result): the run keeps its edit with
// every other value, and the host reports the lost write as a fault naming it.
TEST_F(SetAbsMorphValTest, ARefusedValueIsAHostFaultTheRunCannotSee)
{
    struct Case {
        uint32_t build;
        const char *fault;
    } cases[] = {{997, "write lost: setMapValue of point 1: refused by the fault plan, in 'SPOT' \"pose\""},
                 {1447, "write lost: setMapValue of point 1: refused by the fault plan, in 'SPOT' \"pose\""},
                 {2000, "write lost: setSelectedMapValue of point 1: refused by the fault plan"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        useObject(before);
        state().selectPoints(object(), {0, 1, 3});
        state().build = c.build;
        faults().clear();
        faults().refuseMapWrite = 2;
        EXPECT_EQ(runLosingWrites("SetAbsMorphVal"), ACTIVATE_OK);
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
        EXPECT_EQ(record().faults, std::vector<std::string>{c.fault});
        const host::EditRoads &roads = record().edits[0].roads;
        EXPECT_EQ(roads.refusedWrites, 1u);
        EXPECT_EQ(roads.writesByName + roads.writesBySelection, 3u); // the run went on
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_SPOT, "pose", 0, {0.5f, 1.0f, -2.0f}));
        EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_SPOT, "pose", 1, {103, 104, 105}));
        EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_SPOT, "pose", 3, {7, 8, 9}));
    }
}

TEST_F(SetAbsMorphValTest, NoMapSelectedForWritingLosesEveryValueAndIsReported)
{
    state().build = 2000;
    faults().noWriteSelection = 1;
    EXPECT_EQ(runLosingWrites("SetAbsMorphVal"), ACTIVATE_OK);
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
    const host::EditRoads &roads = record().edits[0].roads;
    EXPECT_EQ(roads.writeSelections, 1);
    EXPECT_EQ(roads.fastScans, 1);
    EXPECT_EQ(roads.lostWrites, 3u); // the selection and the values of points 0 and 3
    EXPECT_EQ(record().faults,
              (std::vector<std::string>{"write lost: selectMapForWrite: refused by the fault plan, for 'SPOT' \"pose\"",
                                        "write lost: setSelectedMapValue of point 0: no map selected for writing"}));
    EXPECT_TRUE(support::NoMessages(record()));
    EXPECT_TRUE(support::SameContent(object(), before));
}

// The view is the run's first fallible host call; refused through the plan's
// count of all fallible calls it is an irregular object, as when withheld.
// A view without a release works and is simply not released.
TEST_F(SetAbsMorphValTest, MeshViewRefusedAsFirstFallibleCallOrWithoutRelease)
{
    faults().failFallibleCall = 1;
    ASSERT_EQ(run("SetAbsMorphVal"), ACTIVATE_OK);
    EXPECT_TRUE(support::MessagesWere(record(), {"error: Irregular Object"}));
    EXPECT_TRUE(record().edits.empty());
    EXPECT_TRUE(support::SameObject(object(), before));

    faults().clear();
    faults().viewWithoutRelease = true;
    ASSERT_EQ(run("SetAbsMorphVal"), ACTIVATE_OK);
    EXPECT_TRUE(support::NoMessages(record()));
    EXPECT_EQ(record().viewsTaken, 1);
    EXPECT_EQ(record().viewsReleased, 0);
    EXPECT_TRUE(support::SameObject(object(), Reset()));
}

} // namespace
