// Dedud_Aviv and Dedud_Aviv2 against the host's records of each edit's road
// and against the host's refusals: a refused value, a refused clearing of the
// current morph, a mesh view without a release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/harness.h"

namespace {

const char *const TemporaryMap = "_TEMP_UNSEL_MORPH_";

// Relative tab; sources R0 and R1 (control 10 and 12), destination D1 (47).
const char *const Chain = "set #73 1; set #10 \"R0\"; set #12 \"R1\"; set #47 \"D1\"; accept";

// One layer, points 0-2, all selected; D1 receives R1 - R0 on each point
// where either holds a value: on points 0 and 1.
host::Object MakeObject()
{
    return support::ObjectBuilder()
        .fileName("roads.lwo")
        .layer(1)
        .points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
        .morf("R0", {{0, {0.5f, 0, 0}}})
        .morf("R1", {{0, {1, 1, 1}}, {1, {2, 0, 0}}})
        .morf("D1")
        .build();
}

class DiffHostTest : public support::ModuleTest {
protected:
    host::Object before;

    void SetUp() override
    {
        ModuleTest::SetUp();
        before = useObject(MakeObject());
    }

    // Runs with the chain, on a fresh copy of the object and the given build.
    int RunChain(const char *command, uint32_t build)
    {
        useObject(before);
        state().build = build;
        state().setCurrentMorph(MAP_TYPE_MORF, "R0");
        script(Chain);
        return run(command);
    }

    bool DifferencesWritten()
    {
        return support::MapValueIs(object(), MAP_TYPE_MORF, "D1", 0, {0.5f, 1, 1}) &&
               support::MapValueIs(object(), MAP_TYPE_MORF, "D1", 1, {2, 0, 0}) &&
               support::MapHasNoValue(object(), MAP_TYPE_MORF, "D1", 2);
    }
};

// Both edits scan the older way up to 997 and the fast way above, and write
// by name on every build; the clearing of the current morph (above 1447)
// makes its map in a fast-scanned edit and removes it in one more.
TEST_F(DiffHostTest, RecordedRoadsFollowTheBuildOnBothSidesOfEachGate)
{
    using host::ScanKind;
    using host::WriteStyle;
    struct Case {
        uint32_t build;
        ScanKind scan;
        std::vector<std::string> roads; // per edit
    } cases[] = {
        {997, ScanKind::PointRecords, {}},
        {998, ScanKind::Fast, {}},
        {1447, ScanKind::Fast, {}},
        {1448, ScanKind::Fast, {"scan fast, write by name, position none", "scan none, write none, position none"}},
    };
    for (const char *command : {"Dedud_Aviv", "Dedud_Aviv2"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(command) + " " + std::to_string(c.build));
            ASSERT_EQ(RunChain(command, c.build), ACTIVATE_OK);
            EXPECT_TRUE(DifferencesWritten());
            const std::vector<host::EditRecord> &edits = record().edits;
            ASSERT_EQ(edits.size(), 2 + c.roads.size());
            const host::EditRoads &read = edits[0].roads, &write = edits[1].roads;
            EXPECT_EQ(read.scan(), c.scan) << read.text();
            EXPECT_EQ(read.write(), WriteStyle::None) << read.text();
            EXPECT_EQ(write.scan(), c.scan) << write.text();
            EXPECT_EQ(write.pointScans + write.fastScans, 1);
            EXPECT_EQ(write.write(), WriteStyle::ByName) << write.text();
            EXPECT_EQ(write.writesByName, 2u);
            EXPECT_EQ(write.position(), host::PositionLookup::None) << write.text();
            for (std::size_t k = 0; k < c.roads.size(); ++k)
                EXPECT_EQ(edits[2 + k].roads.text(), c.roads[k]);
        }
    }
}

// Outside point mode the switch's command follows the product's major
// version: the older selection command with its four arguments up to 8, the
// newer mode command with none from 9.
TEST_F(DiffHostTest, ModeCommandFollowsTheMajorVersion)
{
    for (uint32_t major : {8u, 9u}) {
        SCOPED_TRACE(major);
        state().major = major;
        state().selectionMode = 1;
        script("cancel");
        ASSERT_EQ(run("Dedud_Aviv"), ACTIVATE_OK);
        ASSERT_EQ(record().commands.size(), 1u);
        const host::CommandRecord &command = record().commands[0];
        EXPECT_EQ(command.name, major == 8 ? "SEL_POINT" : "POINT_MODE");
        EXPECT_EQ(command.arguments.size(), major == 8 ? 4u : 0u);
        EXPECT_EQ(command.result, 0);
        EXPECT_EQ(state().selectionMode, 0);
    }
}

// A value the host refuses is lost where the module cannot see it (writes
// give no result): the run keeps its edit and its other values, and the
// host reports the lost write as a fault naming it.
TEST_F(DiffHostTest, ARefusedValueIsAHostFaultTheRunCannotSee)
{
    for (const char *command : {"Dedud_Aviv", "Dedud_Aviv2"}) {
        for (uint32_t build : {997u, 1448u}) {
            SCOPED_TRACE(std::string(command) + " " + std::to_string(build));
            faults().clear();
            faults().refuseMapWrite = 2;
            useObject(before);
            state().build = build;
            state().setCurrentMorph(MAP_TYPE_MORF, "R0");
            script(Chain);
            EXPECT_EQ(runLosingWrites(command), ACTIVATE_OK);
            ASSERT_GE(record().edits.size(), 2u);
            EXPECT_EQ(record().edits[1].endCode, EDIT_KEEP);
            EXPECT_EQ(record().edits[1].roads.refusedWrites, 1u);
            EXPECT_EQ(record().edits[1].roads.lostWrites, 1u);
            ASSERT_EQ(record().faults.size(), 1u);
            EXPECT_EQ(record().faults[0].rfind("write lost: setMapValue of point 1: refused by the fault plan", 0), 0u)
                << record().faults[0];
            EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_MORF, "D1", 0, {0.5f, 1, 1}));
            EXPECT_TRUE(support::MapHasNoValue(object(), MAP_TYPE_MORF, "D1", 1));
            EXPECT_TRUE(support::NoMessages(record()));
        }
    }
}

// The clearing of the current morph after the kept differences: when the
// host does not begin one of its edits, the clearing stops there and the run
// ends with 0, the undo group closed (after a refused removing edit the
// temporary map stays in the object); a refused temporary value is a lost
// write, which the host reports, and the clearing goes on.
TEST_F(DiffHostTest, ARefusedClearingOfTheCurrentMorph)
{
    struct Case {
        const char *what;
        int refuseEdit;     // the run's n-th edit refused
        int refuseMapWrite; // the run's n-th value refused
        int result;
        bool mapStays;
        std::vector<std::pair<int, int>> edits;
    } cases[] = {
        {"creating edit refused", 3, 0, ACTIVATE_OK, false,
         {{EDIT_SELECT_LISTING, EDIT_DISCARD}, {EDIT_SELECT_USER, EDIT_KEEP}, {EDIT_SELECT_USER, -1}}},
        {"temporary value refused", 0, 3, ACTIVATE_OK, false,
         {{EDIT_SELECT_LISTING, EDIT_DISCARD},
          {EDIT_SELECT_USER, EDIT_KEEP},
          {EDIT_SELECT_USER, EDIT_KEEP},
          {EDIT_SELECT_USER, EDIT_KEEP}}},
        {"removing edit refused", 4, 0, ACTIVATE_OK, true,
         {{EDIT_SELECT_LISTING, EDIT_DISCARD},
          {EDIT_SELECT_USER, EDIT_KEEP},
          {EDIT_SELECT_USER, EDIT_KEEP},
          {EDIT_SELECT_USER, -1}}},
    };
    for (const char *command : {"Dedud_Aviv", "Dedud_Aviv2"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(command) + ": " + c.what);
            faults().clear();
            faults().refuseEdit = c.refuseEdit;
            faults().refuseMapWrite = c.refuseMapWrite;
            useObject(before);
            state().build = 2000;
            state().setCurrentMorph(MAP_TYPE_MORF, "R0");
            script(Chain);
            EXPECT_EQ(c.refuseMapWrite ? runLosingWrites(command) : run(command), c.result);
            EXPECT_TRUE(support::EditsWere(record(), c.edits));
            EXPECT_TRUE(DifferencesWritten());
            EXPECT_EQ(object().findMap(MAP_TYPE_SPOT, TemporaryMap) != nullptr, c.mapStays);
            EXPECT_TRUE(support::NoMessages(record()));
            EXPECT_EQ(record().undo.size(), 2u);
        }
    }
}

// A host whose views have no release: the command does not call one.
TEST_F(DiffHostTest, MeshViewWithoutReleaseIsNotReleased)
{
    faults().viewWithoutRelease = true;
    ASSERT_EQ(RunChain("Dedud_Aviv", 2000), ACTIVATE_OK);
    EXPECT_TRUE(DifferencesWritten());
    EXPECT_EQ(record().viewsTaken, 1);
    EXPECT_EQ(record().viewsReleased, 0);
    EXPECT_EQ(object().findMap(MAP_TYPE_SPOT, TemporaryMap), nullptr);
}

} // namespace
