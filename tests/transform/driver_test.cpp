// The transform driver, through both commands: the failures and what each
// leaves, the maps offered, the centre presets, the undo group and the
// clearing of the current morph on newer hosts.
#include <functional>
#include <string>
#include <vector>

#include "tests/transform/fixture.h"

namespace transform_test {
namespace {

const char *const Commands[] = {"Scale_Morph", "Ruzera_Vazar"};

class TransformDriverTest : public TransformTest {
protected:
    int undoBegins() const { return Count(host::UndoEvent::Begin); }
    int undoEnds() const { return Count(host::UndoEvent::End); }

private:
    int Count(host::UndoEvent event) const
    {
        int n = 0;
        for (const host::UndoRecord &u : record().undo)
            n += u.event == event;
        return n;
    }
};

TEST_F(TransformDriverTest, EachFailureLeavesTheObjectUnchangedAndEverythingClosed)
{
    struct Case {
        const char *what;
        std::function<void()> setUp;
        std::vector<std::string> messages;
        std::vector<std::pair<int, int>> edits;
        bool undo;  // an undo group was opened (and must be closed)
        int result;
    };
    const std::vector<std::pair<int, int>> discarded = {{EDIT_SELECT_USER, EDIT_DISCARD}};
    const Case cases[] = {
        {"no foreground layer", [this] { state().foregroundLayers.clear(); }, {}, {}, false,
         ACTIVATE_OK},
        {"no current object", [this] { state().currentObject = -1; },
         {"error: Irregular Object"}, {}, false, ACTIVATE_OK},
        {"no morph map",
         [this] {
             useObject(support::ObjectBuilder().fileName("/o.lwo").layer(1).point(1, 2, 3)
                             .map(MAP_TYPE_CODE('W', 'G', 'H', 'T'), "w", {{0, {1, 1, 1}}}).build());
         },
         {"warning: Not found VMap"}, {}, false, ACTIVATE_OK},
        {"nothing selected", [this] { state().selectNone(); }, {"warning: Not found VMap"},
         discarded, true, ACTIVATE_OK},
        {"only a background point selected",
         [this] { state().selectPoints(object(), {5}); }, {"warning: Not found VMap"},
         discarded, true, ACTIVATE_OK},
        {"the edit refused", [this] { faults().refuseAllEdits = true; }, {},
         {{EDIT_SELECT_USER, -1}}, true, ACTIVATE_BAD_HOST},
        {"no mesh view", [this] { faults().refuseMeshView = true; },
         {"error: Irregular Object"}, discarded, true, ACTIVATE_OK},
        {"no form panel toolkit", [this] { faults().withhold(SERVICE_XPANELS); }, {},
         discarded, true, ACTIVATE_OK},
        {"a message service missing", [this] { faults().withhold(SERVICE_MESSAGES); }, {},
         {}, false, ACTIVATE_BAD_HOST},
    };
    for (const char *command : Commands) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << command << ": " << c.what);
            reload();
            useObject(before);
            faults().clear();
            c.setUp();
            const host::Object start = modeller().scene().object(0);
            ASSERT_EQ(runWith(command, "set 0x8001 1; set 0x8005 1; accept", true), c.result);
            EXPECT_TRUE(support::MessagesWere(record(), c.messages));
            EXPECT_TRUE(support::EditsWere(record(), c.edits));
            EXPECT_TRUE(support::SameObject(modeller().scene().object(0), start));
            EXPECT_EQ(undoBegins(), c.undo ? 1 : 0);
            EXPECT_EQ(undoEnds(), undoBegins());
        }
    }
}

TEST_F(TransformDriverTest, EveryAllocationFailureShowsErrAndKeepsNothing)
{
    // The points, the three map lists, the remembered name, and (Scale_Morph)
    // the products of the base: each failure in turn, then a run that works.
    for (const char *command : Commands) {
        SCOPED_TRACE(command);
        int failures = 0;
        for (int n = 1; n < 20; ++n) {
            SCOPED_TRACE(n);
            reload();
            useObject(before);
            faults().clear();
            faults().failAllocation = n;
            ASSERT_EQ(runWith(command, std::string("set 0x8001 1; set 0x8005 1; ") +
                                           (std::string(command) == "Scale_Morph" ? "set 0x8008 0.5" : "set 0x800a 30") +
                                           "; accept",
                              true),
                      ACTIVATE_OK);
            EXPECT_EQ(undoEnds(), undoBegins());
            EXPECT_TRUE(support::EditsBalanced(record()));
            if (record().failedAllocations == 0) {
                EXPECT_TRUE(support::NoMessages(record()));
                EXPECT_FALSE(support::SameContent(object(), before)); // the run did its work
                break;
            }
            ++failures;
            EXPECT_TRUE(support::MessagesWere(record(), {"error: err"}));
            EXPECT_TRUE(support::SameObject(object(), before));
        }
        EXPECT_EQ(failures, std::string(command) == "Scale_Morph" ? 6 : 5);
    }
}

TEST_F(TransformDriverTest, AnyFallibleHostCallThatFailsLeavesAllOrNothingOrIsReported)
{
    // The n-th fallible call of the run fails, whatever its kind (the panel,
    // the mesh view, a map write, the temporary map's write). What the module
    // can see (no panel, no view) leaves the object untouched; a write the
    // host refuses the module cannot see, so the host reports it as a fault
    // and the run goes on, its other values written.
    for (const char *command : Commands) {
        SCOPED_TRACE(command);
        const std::string actions = std::string("set 0x8001 1; set 0x8005 1; ") +
                                    (std::string(command) == "Scale_Morph" ? "set 0x8008 0.5" : "set 0x800a 30") +
                                    "; accept";
        reload();
        useObject(before);
        faults().clear();
        ASSERT_EQ(runWith(command, actions), ACTIVATE_OK);
        const host::Object done = object();
        int untouched = 0, lost = 0;
        for (int n = 1; n <= 16; ++n) {
            SCOPED_TRACE(n);
            reload();
            useObject(before);
            faults().clear();
            faults().failFallibleCall = n;
            panels().clearRecords();
            script(actions);
            const int result = runExpectingFaults(command);
            EXPECT_EQ(result, ACTIVATE_OK);
            EXPECT_EQ(undoEnds(), undoBegins());
            EXPECT_TRUE(support::EditsBalanced(record()));
            if (support::LostWrites(record()) > 0) {
                EXPECT_TRUE(support::LostWritesReported(record()));
                EXPECT_EQ(record().edits.front().endCode, EDIT_KEEP);
                ++lost;
                continue;
            }
            EXPECT_EQ(record().faultText(), "");
            const bool whole = support::SameContent(object(), done);
            const bool none = support::SameContent(object(), before);
            EXPECT_TRUE(whole || none);
            untouched += none;
        }
        // The panel and the view refused once each; the eight value writes
        // and the temporary map's write lost once each.
        EXPECT_EQ(untouched, 2);
        EXPECT_EQ(lost, 9);
    }
}

// A write the host refuses is lost where the module cannot see it (the
// interface gives writes no result): the run keeps its edit and the host
// reports the lost write as a fault naming it.
TEST_F(TransformDriverTest, ARefusedMapWriteIsAHostFaultTheRunCannotSee)
{
    for (const char *command : Commands) {
        SCOPED_TRACE(command);
        reload();
        useObject(before);
        faults().clear();
        faults().refuseMapWrite = 3;
        script(std::string("set 0x8001 1; ") + (std::string(command) == "Scale_Morph" ? "set 0x8008 2" : "set 0x800a 10") +
               "; accept");
        EXPECT_EQ(runLosingWrites(command), ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record()));
        ASSERT_FALSE(record().edits.empty());
        EXPECT_EQ(record().edits[0].endCode, EDIT_KEEP);
        EXPECT_EQ(record().edits[0].roads.writesByName, 8u); // every value tried
        EXPECT_EQ(record().edits[0].roads.refusedWrites, 1u);
        ASSERT_EQ(record().faults.size(), 1u);
        EXPECT_EQ(record().faults[0].rfind("write lost: setMapValue of point ", 0), 0u) << record().faults[0];
        EXPECT_EQ(undoEnds(), 1);
    }
}

TEST_F(TransformDriverTest, OffersTheMapsHoldingValuesOnTheSelectionRelativeFirst)
{
    for (const char *command : Commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(runWith(command, "cancel"), ACTIVATE_OK);
        EXPECT_EQ(control(0x8002).items, (std::vector<std::string>{"smile", "frown", "pose", "smile"}));
        // Only p3 selected: smile alone holds a value there.
        state().selectPoints(object(), {3});
        ASSERT_EQ(runWith(command, "cancel"), ACTIVATE_OK);
        EXPECT_EQ(control(0x8002).items, (std::vector<std::string>{"smile"}));
        state().selectAll(object());
    }
}

TEST_F(TransformDriverTest, APresetChosenByTheUserFillsTheCentre)
{
    // Foreground layers 2 then 1: the first listed, layer 2, gives the pivot;
    // the first collected point is the first selected one in object order.
    const double p1[3] = {0.1f, 0.2f, 0.3f};
    struct Case {
        uint32_t build;
        const char *item;
        std::array<double, 3> centre;
    } cases[] = {
        {2000, "Pivot", {7, 8, 9}},  {997, "始点", {p1[0], p1[1], p1[2]}},
        {998, "始点", {p1[0], p1[1], p1[2]}}, {2000, "ゼロ", {0, 0, 0}},
        {2000, "前回", {4, 5, 6}},
    };
    for (const char *command : Commands) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << command << " " << c.build << " " << c.item);
            reload();
            // The centre accepted last, by the other command.
            useObject(before);
            state().build = host::DEFAULT_HOST_BUILD;
            ASSERT_EQ(runWith(std::string(command) == "Scale_Morph" ? "Ruzera_Vazar" : "Scale_Morph",
                              "set 0x8004 4,5,6; accept"),
                      ACTIVATE_OK);
            useObject(before, {2, 1});
            state().selectPoints(object(), {3, 1, 5});
            state().build = c.build;
            ASSERT_EQ(runWith(command, "set 0x8003 \"ゼロ\"; set 0x8003 \"" + std::string(c.item) + "\"; cancel"),
                      ACTIVATE_OK);
            const host::ControlRecord &centre = control(0x8004, true);
            EXPECT_EQ(std::vector<double>(centre.numbers, centre.numbers + 3),
                      std::vector<double>(c.centre.begin(), c.centre.end()));
            // The panel opened on "前回" and the centre accepted las
            EXPECT_EQ(control(0x8003).integer, 0);
            EXPECT_EQ(centreAtOpen(), (std::array<double, 3>{4, 5, 6}));
        }
    }
}

TEST_F(TransformDriverTest, TheCentreAtAcceptanceIsTheOneUsedAndRemembered)
{
    // The start point preset, then the user's own edit of the centre: the
    // edit counts. 'SPOT' pose at p2 (-3, 5, 1) scaled by 0.5 about (1, 1, 1).
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 2; set 0x8008 0.5; set 0x8003 2; set 0x8004 1,1,1; accept"),
              ACTIVATE_OK);
    EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_SPOT, "pose", 2, {-1.0f, 3.0f, 1.0f}));
    ASSERT_EQ(runWith("Ruzera_Vazar", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(centreAtOpen(), (std::array<double, 3>{1, 1, 1}));
}

TEST_F(TransformDriverTest, NewerHostsClearTheCurrentMorphInOneUndoGroup)
{
    using Edits = std::vector<std::pair<int, int>>;
    const std::pair<int, int> keep = {EDIT_SELECT_USER, EDIT_KEEP};
    const std::pair<int, int> discard = {EDIT_SELECT_USER, EDIT_DISCARD};
    struct Case {
        uint32_t build;
        bool currentMorph;
        const char *ending;
        Edits edits; // the temporary map's two edits, then the run's
        bool morphAfter;
    } cases[] = {
        {1447, true, "cancel", {discard}, true},
        {1447, true, "accept", {keep}, true},
        {1447, false, "accept", {keep}, false},
        {1448, true, "cancel", {keep, keep, discard}, false},
        {1448, true, "accept", {keep, keep, keep, keep, keep}, false},
        {1448, false, "accept", {keep, keep, keep}, false},
        {1448, false, "cancel", {discard}, false},
    };
    for (const char *command : Commands) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << command << " " << c.build << (c.currentMorph ? " morph " : " ")
                                            << c.ending);
            reload();
            useObject(before);
            state().build = c.build;
            state().clearCurrentMorph();
            if (c.currentMorph)
                state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
            ASSERT_EQ(runWith(command, c.ending), ACTIVATE_OK);
            EXPECT_TRUE(support::EditsWere(record(), c.edits));
            EXPECT_EQ(state().hasCurrentMorph(), c.morphAfter);
            const int groups = c.build > 1447 ? 1 : 0;
            EXPECT_EQ(undoBegins(), groups);
            EXPECT_EQ(undoEnds(), groups);
            if (groups) { // the group encloses every edit of the run
                EXPECT_LT(record().undo.front().order, record().edits.front().beginOrder);
                EXPECT_GT(record().undo.back().order, record().edits.back().endOrder);
            }
            // The temporary map never stays.
            EXPECT_EQ(object().findMap(MAP_TYPE_SPOT, "_TEMP_UNSEL_MORPH_"), nullptr);
        }
    }
}

TEST_F(TransformDriverTest, OutsidePointModeTheHostIsSwitchedToPoints)
{
    state().selectionMode = 1;
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    ASSERT_EQ(record().commands.size(), 1u);
    EXPECT_EQ(record().commands[0].name, "POINT_MODE");
}

} // namespace
} // namespace transform_test
