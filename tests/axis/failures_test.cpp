// MorphModAnyAxis end to end: every way a run stops early, with what the user
// sees, the result, the edits and an unchanged object; the host's run checks
// fail a test on any leaked block or edit left open.
#include <string>
#include <vector>

#include "tests/axis/axis_fixture.h"

namespace {

using namespace axis_test;
using support::Set;
using support::SetNumber;

using AxisFailuresTest = AxisTest;

// Before the edit: a missing service, a panel that cannot be shown or is
// cancelled. Nothing is shown, nothing edited.
TEST_F(AxisFailuresTest, RunsThatStopBeforeTheEditShowNothingAndEditNothing)
{
    struct Case {
        const char *what;
        const char *withheld; // or null
        int failPanelCreate, failControlAdd;
        const char *script;
        int result;
    } cases[] = {
        {"no messages", "Info Messages 2", 0, 0, "", ACTIVATE_BAD_HOST},
        {"no state query", "LWM: State Query 3", 0, 0, "", ACTIVATE_BAD_HOST},
        {"no scene objects", "Scene Objects 4", 0, 0, "", ACTIVATE_BAD_HOST},
        {"no panel services", "LWPanelServices", 0, 0, "", ACTIVATE_OK},
        {"panel not created", nullptr, 1, 0, "", ACTIVATE_OK},
        {"first control refused", nullptr, 0, 1, "", ACTIVATE_OK},
        {"last control refused", nullptr, 0, ControlCount, "", ACTIVATE_OK},
        {"cancelled", nullptr, 0, 0, "set #13 3; cancel", ACTIVATE_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        faults().clear();
        if (c.withheld)
            faults().withhold(c.withheld);
        faults().failPanelCreate = c.failPanelCreate;
        faults().failControlAdd = c.failControlAdd;
        script(c.script);
        EXPECT_EQ(runCutShort("MorphModAnyAxis"), c.result);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(record().edits.empty());
        EXPECT_TRUE(support::SameObject(object(), before));
    }
}

TEST_F(AxisFailuresTest, AMeshWithoutRelativeMorphsOnlyWarns)
{
    before = useObject(support::ObjectBuilder().layer(1).point(1, 2, 3).spot("pose", {{0, {1, 1, 1}}}).build());
    EXPECT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    EXPECT_TRUE(support::MessagesWere(record(), {"warning: Not found VMap"}));
    EXPECT_TRUE(modeller().panels().panelRecords().empty());
    EXPECT_TRUE(record().edits.empty());
    EXPECT_TRUE(support::SameObject(object(), before));
}

// The choices are stored before the axis test: the next panel shows them.
TEST_F(AxisFailuresTest, AllAxesOffStoresTheChoicesWarnsAndEditsNothing)
{
    script(SetNumber(AxisToggle(X), 0) + SetNumber(AxisToggle(Y), 0) + SetNumber(AxisToggle(Z), 0) +
           SetNumber(AmountField(Y), 5) + "accept");
    EXPECT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    EXPECT_TRUE(support::MessagesWere(record(), {"warning: Not selected Axis"}));
    EXPECT_TRUE(record().edits.empty());
    EXPECT_TRUE(support::SameObject(object(), before));

    script("cancel");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    const host::PanelRecord *panel = lastPanel();
    ASSERT_NE(panel, nullptr);
    for (int row : {X, Y, Z})
        EXPECT_EQ(panel->atOpen.controls[AxisToggle(row)].integer, 0) << row;
    EXPECT_EQ(panel->atOpen.controls[AmountField(Y)].numbers[0], 5.0);
}

TEST_F(AxisFailuresTest, ARefusedEditEndsTheRunWith2)
{
    faults().refuseEdit = 1;
    script("accept");
    EXPECT_EQ(run("MorphModAnyAxis"), ACTIVATE_BAD_HOST);
    EXPECT_TRUE(support::NoMessages(record()));
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, -1}}));
    EXPECT_TRUE(support::SameObject(object(), before));
}

// The run's allocations in order: the map list, the kept copy of the chosen
// name, the point list, the side buffer, the value buffer. Each failure shows
// "err", releases everything and, once the edit has begun, discards it.
TEST_F(AxisFailuresTest, EachFailedAllocationShowsErrAndLeavesTheObjectUnchanged)
{
    int failures = 0;
    for (int n = 1; n < 20; ++n) {
        SCOPED_TRACE(n);
        reload();
        Start();
        faults().failAllocation = n;
        script(SetNumber(AmountField(X), 1) + "accept");
        EXPECT_EQ(runCutShort("MorphModAnyAxis"), ACTIVATE_OK);
        if (record().failedAllocations == 0) {
            EXPECT_TRUE(support::NoMessages(record()));
            EXPECT_EQ(record().valuesWritten, 5u);
            break;
        }
        ++failures;
        EXPECT_TRUE(support::MessagesWere(record(), {"error: err"}));
        if (n <= 2)
            EXPECT_TRUE(record().edits.empty());
        else
            EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_DISCARD}}));
        EXPECT_TRUE(support::SameObject(object(), before));
    }
    EXPECT_EQ(failures, 5);
}

// A value the host will not take, or a map it will not select for writing,
// discards the whole edit: no half-changed map, and the run reports 2.
// The module cannot see a write the host refuses (the interface gives writes
// no result): the run goes on and keeps its edit, and the host reports the
// lost write as a fault naming the operation.
TEST_F(AxisFailuresTest, ARefusedWriteIsAHostFaultTheRunCannotSee)
{
    struct Case {
        uint32_t build;
        int refuseMapWrite, noWriteSelection;
        const char *fault;
    } cases[] = {{1447, 1, 0, "write lost: setMapValue of point "},
                 {1447, 3, 0, "write lost: setMapValue of point "},
                 {1448, 1, 0, "write lost: setSelectedMapValue of point "},
                 {1448, 5, 0, "write lost: setSelectedMapValue of point "},
                 {1448, 0, 1, "write lost: selectMapForWrite: refused by the fault plan"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.build) + " write " + std::to_string(c.refuseMapWrite) +
                     " selection " + std::to_string(c.noWriteSelection));
        Start();
        faults().clear();
        state().build = c.build;
        faults().refuseMapWrite = c.refuseMapWrite;
        faults().noWriteSelection = c.noWriteSelection;
        script(SetNumber(AmountField(X), 1) + "accept");
        EXPECT_EQ(runLosingWrites("MorphModAnyAxis"), ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
        ASSERT_FALSE(record().faults.empty());
        EXPECT_EQ(record().faults[0].rfind(c.fault, 0), 0u) << record().faults[0];
        EXPECT_GE(record().edits[0].roads.lostWrites, 1u);
    }
}

} // namespace
