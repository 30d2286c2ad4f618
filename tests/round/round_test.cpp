// RozezEredaDaror end to end: the built module loaded through the host, a
// small object with relative morphs, the scripted panel, and checks of the
// values (to the bit), the messages, the edits and the remembered choices.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/panel_checks.h"

namespace {

using support::Ref;
using support::Set;
using support::Vec3;

const char Command[] = "RozezEredaDaror";

// The panel's controls by creation index.
constexpr int MapPopup = 0;
constexpr int DigitChoice = 1;
constexpr int AxisToggle(int axis) { return 2 + axis; }
constexpr int AllMapsToggle = 5;
constexpr int RulerText = 6;
constexpr int UnitsText = 7;
constexpr int ControlCount = 8;

std::string Digit(int index) { return "set " + Ref(DigitChoice) + " " + std::to_string(index) + "; "; }
std::string Axes(int x, int y, int z)
{
    return "set #2 " + std::to_string(x) + "; set #3 " + std::to_string(y) + "; set #4 " + std::to_string(z) + "; ";
}

// The value of a point in a map holds exactly these bits (so that -0 and +0
// differ).
::testing::AssertionResult BitsAre(const host::Object &object, const std::string &map, uint32_t point, Vec3 expected)
{
    ::testing::AssertionResult present = support::MapValueIs(object, MAP_TYPE_MORF, map, point, expected);
    if (!present)
        return present;
    const host::VertexMap *m = object.findMap(MAP_TYPE_MORF, map);
    if (std::memcmp(&m->values[3 * point], expected.data(), sizeof(float) * 3) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "point " << point << " in \"" << map << "\" differs in a zero's sign";
}

// Layer 1: points 0-3 (0-2 selected), layer 2: point 4 (background).
// "smile" holds values on 0, 1, 3 and 4; "frown" on 2; "empty" only on the
// unselected point 3; a 'SPOT' map holds values everywhere.
host::Object MakeObject()
{
    return support::ObjectBuilder()
        .layer(1)
        .points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
        .layer(2)
        .point(5, 5, 5)
        .morf("smile", {{0, {1.26f, -2.5f, 0.49f}}, {1, {0.125f, -0.125f, 1.234f}}, {3, {9.99f, 9.99f, 9.99f}},
                        {4, {7.77f, 7.77f, 7.77f}}})
        .morf("frown", {{2, {0.5f, 1.5f, -0.5f}}})
        .morf("empty", {{3, {3.3f, 3.3f, 3.3f}}})
        .mapEverywhere(MAP_TYPE_SPOT, "pose", {0.25f, 0.75f, 1.25f})
        .build();
}

class RoundTest : public support::ModuleTest {
protected:
    host::Object before;

    void SetUp() override
    {
        ModuleTest::SetUp();
        before = useObject(MakeObject());
        state().selectPoints(object(), {0, 1, 2, 4}); // 4 lies in the background layer
    }

    // Runs the command with a panel script.
    int runWith(const std::string &actions, std::size_t leftOver = 0)
    {
        panels().clearRecords();
        script(actions, leftOver);
        return run(Command);
    }
    const std::vector<host::ControlRecord> &openControls() { return lastPanel()->atOpen.controls; }
};

// ---------------------------------------------------------------- the rule

TEST_F(RoundTest, RoundsEachComponentByTheRule)
{
    // Worked out from the rule: x * 10^n rounded halves away from zero,
    // narrowed to float, times 0.1^n, narrowed.
    struct Case {
        int digit;
        float in, out;
    } cases[] = {
        {0, 2.5f, 3.0f},
        {0, -2.5f, -3.0f},
        {0, 1.5f, 2.0f},
        {0, 0.49f, 0.0f},
        {0, -0.49f, -0.0f}, // round keeps the sign of a negative that rounds to zero
        {2, 0.125f, 0.13f},
        {2, -0.125f, -0.13f},
        {2, 1.234f, 1.23f},
        {2, 0.005f, 0.0f}, // the float nearest 0.005 lies below it
        {5, 1.0000049f, 1.0f},
        // 0x1.fbb4cep-3 * 10^8 rounds to 24790345, which float holds as
        // 24790344: the narrowing of the integer changes the result.
        {8, 0x1.fbb4cep-3f, 0x1.fbb4ccp-3f},
        {8, -0x1.fbb4cep-3f, -0x1.fbb4ccp-3f},
        {8, 0.0625f, 0.0625f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("digit " + std::to_string(c.digit) + ", " + std::to_string(c.in));
        useObject(support::ObjectBuilder().layer(1).point(0, 0, 0).morf("m", {{0, {c.in, 0.0f, -0.0f}}}).build());
        EXPECT_EQ(runWith(Digit(c.digit) + "accept"), 0);
        EXPECT_TRUE(BitsAre(object(), "m", 0, {c.out, 0.0f, -0.0f})); // zeros keep their sign
    }
}

TEST_F(RoundTest, OneMapOnTheChosenAxesOfTheSelectedPoints)
{
    // X and Z, digit index 0: "smile" on the selected foreground points 0 and
    // 1; point 2 has no value and gets none; 3 (unselected) and 4
    // (background) keep theirs; every point with a value is written whole.
    EXPECT_EQ(runWith(Set(MapPopup, "smile") + Axes(1, 0, 1) + Digit(0) + "accept"), 0);
    host::Object expected = before;
    host::VertexMap &smile = *expected.findMap(MAP_TYPE_MORF, "smile");
    const float p0[3] = {1.0f, -2.5f, 0.0f}, p1[3] = {0.0f, -0.125f, 1.0f};
    std::memcpy(&smile.values[0], p0, sizeof p0);
    std::memcpy(&smile.values[3], p1, sizeof p1);
    smile.changed = true;
    EXPECT_TRUE(support::SameObject(object(), expected));
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
    EXPECT_EQ(record().valuesWritten, 2u);
    EXPECT_TRUE(support::MessagesWere(record(), {"info: MORPH [ smile ]: Round n. <1>23. 456. 789"}));
    EXPECT_TRUE(record().undo.empty());
}

TEST_F(RoundTest, AllMapsVisitsEveryRelativeMap)
{
    // Digit index 5 (the first run's choice); "empty" holds nothing on the
    // selection and stays as it was, unmarked.
    EXPECT_EQ(runWith("set #5 1; accept"), 0);
    EXPECT_TRUE(support::MessagesWere(record(), {"info: MORPH [ 3 maps ]: Round n. 123. 45<6>. 789"}));
    EXPECT_TRUE(BitsAre(object(), "smile", 0, {1.26f, -2.5f, 0.49f}));
    EXPECT_TRUE(BitsAre(object(), "smile", 1, {0.125f, -0.125f, 1.234f}));
    EXPECT_TRUE(BitsAre(object(), "frown", 2, {0.5f, 1.5f, -0.5f}));
    EXPECT_EQ(record().valuesWritten, 3u); // written back although unchanged
    const host::Object &after = object();
    EXPECT_FALSE(after.findMap(MAP_TYPE_MORF, "empty")->changed);
    EXPECT_EQ(after.findMap(MAP_TYPE_MORF, "empty")->values, before.findMap(MAP_TYPE_MORF, "empty")->values);
    EXPECT_EQ(after.maps.back().values, before.maps.back().values); // the 'SPOT' map

    // With digit index 1 the values change, in both maps.
    EXPECT_EQ(runWith(Digit(1) + "accept"), 0);
    EXPECT_TRUE(BitsAre(object(), "smile", 0, {1.3f, -2.5f, 0.5f}));
    EXPECT_TRUE(BitsAre(object(), "frown", 2, {0.5f, 1.5f, -0.5f}));
    EXPECT_TRUE(BitsAre(object(), "smile", 3, {9.99f, 9.99f, 9.99f}));
}

TEST_F(RoundTest, EveryBuildCollectsTheSameSelectedPoints)
{
    for (uint32_t build : {997u, 998u, 1447u, 1448u, 1540u}) {
        SCOPED_TRACE(build);
        useObject(before);
        state().selectPoints(object(), {1, 3});
        state().build = build;
        EXPECT_EQ(runWith(Set(MapPopup, "smile") + Digit(0) + "accept"), 0);
        EXPECT_TRUE(BitsAre(object(), "smile", 1, {0.0f, -0.0f, 1.0f}));
        EXPECT_TRUE(BitsAre(object(), "smile", 3, {10.0f, 10.0f, 10.0f}));
        EXPECT_TRUE(BitsAre(object(), "smile", 0, {1.26f, -2.5f, 0.49f}));
        EXPECT_TRUE(record().undo.empty()); // no undo group on any build
        // The scans the build asks for; values are written by name on every build.
        ASSERT_EQ(record().edits.size(), 1u);
        const host::EditRoads &roads = record().edits[0].roads;
        EXPECT_EQ(roads.scan(), build <= 997 ? host::ScanKind::PointRecords : host::ScanKind::Fast) << roads.text();
        EXPECT_EQ(roads.write(), host::WriteStyle::ByName) << roads.text();
        EXPECT_EQ(roads.position(), host::PositionLookup::None) << roads.text();
    }
}

TEST_F(RoundTest, NoSelectionStillBeginsEndsAndReports)
{
    state().selectNone();
    EXPECT_EQ(runWith(Set(MapPopup, "frown") + "accept"), 0);
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
    EXPECT_TRUE(support::MessagesWere(record(), {"info: MORPH [ frown ]: Round n. 123. 45<6>. 789"}));
    EXPECT_TRUE(support::SameObject(object(), before));
}

// ---------------------------------------------------------------- the panel

TEST_F(RoundTest, PanelLayoutAndFirstRunValues)
{
    state().build = 1539; // all texts are ASCII: the same on either text set
    EXPECT_EQ(runWith("cancel"), 0);
    const host::PanelRecord &panel = *lastPanel();
    EXPECT_EQ(panel.title, Command);
    EXPECT_EQ(panel.atOpen.width, 265);
    EXPECT_EQ(panel.atOpen.height, 120);
    const auto &c = panel.atOpen.controls;
    EXPECT_TRUE(support::LaidOutAs(c, ControlCount,
                                   {
                                       {MapPopup, CONTROL_POPUP, "", 0, -2},
                                       {DigitChoice, CONTROL_CHOICE, "Eval :", 58, 20},
                                       {AxisToggle(0), CONTROL_BOOL, "  X", 7, 20},
                                       {AxisToggle(1), CONTROL_BOOL, "  Y", 7, 40},
                                       {AxisToggle(2), CONTROL_BOOL, "  Z", 7, 60},
                                       {AllMapsToggle, CONTROL_BOOL, "All Vmap", 195, -2},
                                       {RulerText, CONTROL_TEXT, "* .   1 2 3   .   4 5 6   .   7 8 9  .-", 77, 37},
                                       {UnitsText, CONTROL_TEXT, "  m           mm         um        ??", 80, 48},
                                   }));
    EXPECT_TRUE(support::SizedAs(c[MapPopup], CONTROL_POPUP, DESCRIPTOR_CHOICE, 185));
    EXPECT_TRUE(support::SizedAs(c[DigitChoice], CONTROL_CHOICE, DESCRIPTOR_CHOICE, CHOICE_HORIZONTAL));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(support::SizedAs(c[AxisToggle(axis)], CONTROL_BOOL, DESCRIPTOR_AREA, 38, 0));
    EXPECT_TRUE(support::SizedAs(c[AllMapsToggle], CONTROL_BOOL, DESCRIPTOR_AREA, 63, 0));
    EXPECT_TRUE(support::SizedAs(c[RulerText], CONTROL_TEXT, DESCRIPTOR_TEXT, 0));
    EXPECT_TRUE(support::SizedAs(c[UnitsText], CONTROL_TEXT, DESCRIPTOR_TEXT, 0));
    EXPECT_EQ(c[MapPopup].items, (std::vector<std::string>{"smile", "frown", "empty"}));
    EXPECT_EQ(c[DigitChoice].items, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(c[AxisToggle(axis)].integer, 1) << axis;
    EXPECT_EQ(c[AllMapsToggle].integer, 0);
    EXPECT_EQ(c[DigitChoice].item, "6");
    EXPECT_EQ(c[MapPopup].integer, 0);
#ifndef _WIN32
    // Centred as a 320 x 250 panel would be; y before the open, x in the open handler.
    EXPECT_EQ(panel.atOpen.x, (state().desktopWidth - 320) >> 1);
    EXPECT_EQ(panel.atOpen.y, (state().desktopHeight - 250) >> 1);
#endif
    // Cancelled: nothing edited, nothing shown.
    EXPECT_TRUE(record().edits.empty());
    EXPECT_TRUE(support::NoMessages(record()));
}

TEST_F(RoundTest, KeysPickTheDigitFlipTheAxesAndClose)
{
    struct Case {
        const char *what;
        std::string keys;
        int digit;
        int x, y, z;
    } cases[] = {
        {"3 picks the third button", "key 3; ", 2, 1, 1, 1},
        {"9 then 1", "key 9; key 1; ", 0, 1, 1, 1},
        {"q twice leaves X as it was", "key q; key q; ", 5, 1, 1, 1},
        {"q, w, e flip each axis", "key q; key w; key e; key w; ", 5, 0, 1, 0},
        {"other keys do nothing", "key a; key 0; key Space; ", 5, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runWith(c.keys + "cancel"), 0);
        const auto &at = lastPanel()->atClose.controls;
        EXPECT_EQ(at[DigitChoice].integer, c.digit);
        EXPECT_EQ(at[AxisToggle(0)].integer, c.x);
        EXPECT_EQ(at[AxisToggle(1)].integer, c.y);
        EXPECT_EQ(at[AxisToggle(2)].integer, c.z);
    }
    // "d" and Enter close the panel as accepted: the cancel after them is
    // never reached, and the run rounds with digit index 2.
    for (const char *key : {"d", "Enter"}) {
        SCOPED_TRACE(key);
        useObject(before);
        state().selectPoints(object(), {1});
        EXPECT_EQ(runWith(Set(MapPopup, "smile") + "key 3; key " + key + "; cancel", 1), 0);
        EXPECT_TRUE(lastPanel()->accepted);
        EXPECT_TRUE(BitsAre(object(), "smile", 1, {0.13f, -0.13f, 1.23f}));
    }
}

TEST_F(RoundTest, AcceptedChoicesAreRememberedAndCancelledOnesAreNot)
{
    EXPECT_EQ(runWith(Set(MapPopup, "frown") + Axes(0, 1, 1) + "set #5 1; " + Digit(7) + "accept"), 0);
    // A cancelled panel stores nothing, whatever was changed in it.
    EXPECT_EQ(runWith(Set(MapPopup, "smile") + Axes(1, 0, 0) + "set #5 0; " + Digit(0) + "cancel"), 0);
    EXPECT_EQ(runWith("cancel"), 0);
    const auto &c = openControls();
    EXPECT_EQ(c[MapPopup].item, "frown");
    EXPECT_EQ(c[AxisToggle(0)].integer, 0);
    EXPECT_EQ(c[AxisToggle(1)].integer, 1);
    EXPECT_EQ(c[AxisToggle(2)].integer, 1);
    EXPECT_EQ(c[AllMapsToggle].integer, 1);
    EXPECT_EQ(c[DigitChoice].integer, 7);

    // A fresh load starts from the first run's values again.
    reload();
    EXPECT_EQ(runWith("cancel"), 0);
    EXPECT_EQ(openControls()[DigitChoice].integer, 5);
    EXPECT_EQ(openControls()[MapPopup].integer, 0);
}

TEST_F(RoundTest, TheCurrentMorphOrTheRememberedNameIsPreselected)
{
    // The current relative morph wins over the remembered name; an absolute
    // current morph does not count.
    EXPECT_EQ(runWith(Set(MapPopup, "empty") + "accept"), 0);
    state().setCurrentMorph(MAP_TYPE_MORF, "frown");
    EXPECT_EQ(runWith("cancel"), 0);
    EXPECT_EQ(openControls()[MapPopup].item, "frown");
    state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
    EXPECT_EQ(runWith("cancel"), 0);
    EXPECT_EQ(openControls()[MapPopup].item, "empty");
}

TEST_F(RoundTest, TheMapAnotherCommandRememberedIsPreselected)
{
    // MorphModAnyAxis remembers the map of its accepted panel (its popup is
    // #0 too); this panel then offers that map first.
    script(Set(MapPopup, "empty") + "accept");
    EXPECT_EQ(run("MorphModAnyAxis"), 0);
    EXPECT_EQ(runWith("cancel"), 0);
    EXPECT_EQ(openControls()[MapPopup].item, "empty");
    // And what this panel remembers, that one offers.
    EXPECT_EQ(runWith(Set(MapPopup, "frown") + "accept"), 0);
    panels().clearRecords();
    script("cancel");
    EXPECT_EQ(run("MorphModAnyAxis"), 0);
    EXPECT_EQ(lastPanel()->atOpen.controls[0].item, "frown");
}

TEST_F(RoundTest, AllAxesOffStoresTheChoiceAndWarnsBeforeAnyEdit)
{
    EXPECT_EQ(runWith(Axes(0, 0, 0) + Digit(3) + "accept"), 0);
    EXPECT_TRUE(support::MessagesWere(record(), {"warning: Not selected Axis"}));
    EXPECT_TRUE(record().edits.empty());
    EXPECT_TRUE(support::SameObject(object(), before));
    EXPECT_EQ(runWith("cancel"), 0);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(openControls()[AxisToggle(axis)].integer, 0) << axis;
    EXPECT_EQ(openControls()[DigitChoice].integer, 3);
}

// ---------------------------------------------------------------- failures

TEST_F(RoundTest, FailuresBeforeTheEditChangeNothing)
{
    struct Case {
        const char *what;
        void (*setUp)(RoundTest &);
        const char *actions; // the panel's user; empty when no panel opens
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {"no relative map",
         [](RoundTest &t) {
             t.useObject(support::ObjectBuilder().layer(1).point(0, 0, 0).spot("pose", {{0, {1, 1, 1}}}).build());
         },
         "", 0, {"warning: Not found VMap"}},
        {"no message service", [](RoundTest &t) { t.faults().withhold(SERVICE_MESSAGES); }, "", 2, {}},
        {"no scene objects", [](RoundTest &t) { t.faults().withhold(SERVICE_SCENE_OBJECTS); }, "", 2, {}},
        {"no panel services", [](RoundTest &t) { t.faults().withhold(SERVICE_PANELS); }, "", 0, {}},
        {"the panel not created", [](RoundTest &t) { t.faults().failPanelCreate = 1; }, "", 0, {}},
        {"a control refused", [](RoundTest &t) { t.faults().failControlAdd = 4; }, "", 0, {}},
        {"cancelled", [](RoundTest &) {}, "key 1; cancel", 0, {}},
        {"the edit refused", [](RoundTest &t) { t.faults().refuseAllEdits = true; }, "set #1 7; accept", 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        faults().clear();
        host::Object start = useObject(before);
        c.setUp(*this);
        start = object();
        EXPECT_EQ(runWith(c.actions), c.result);
        EXPECT_TRUE(support::MessagesWere(record(), c.messages));
        EXPECT_TRUE(support::EditsBalanced(record()));
        EXPECT_TRUE(support::SameObject(object(), start));
    }
    // The refused edit came after an accepted panel: its choices stay.
    faults().clear();
    EXPECT_EQ(runWith("cancel"), 0);
    EXPECT_EQ(openControls()[DigitChoice].integer, 7);
}

// A value the host will not take leaves a map half rounded: the edit is
// discarded whole, no report is shown and the run gives 2.
// A value the host refuses is lost where the module cannot see it: the run
// keeps its edit and its report, and the host reports the lost write.
TEST_F(RoundTest, ARefusedValueIsAHostFaultTheRunCannotSee)
{
    struct Case {
        const char *what;
        std::string actions;
        int refused; // which write of the run
        uint64_t writes;
    } cases[] = {
        {"the first value of one map", Set(MapPopup, "smile") + "accept", 1, 2},
        {"a value of the second map", "set #5 1; accept", 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useObject(before);
        state().selectPoints(object(), {0, 1, 2});
        faults().clear();
        faults().refuseMapWrite = c.refused;
        script(Digit(0) + c.actions);
        EXPECT_EQ(runLosingWrites("RozezEredaDaror"), ACTIVATE_OK);
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
        EXPECT_EQ(record().edits[0].roads.refusedWrites, 1u);
        EXPECT_EQ(record().edits[0].roads.writesByName, c.writes); // every value tried
        ASSERT_EQ(record().faults.size(), 1u);
        EXPECT_EQ(record().faults[0].rfind("write lost: setMapValue of point ", 0), 0u) << record().faults[0];
        EXPECT_EQ(record().messagesOf(host::MessageKind::Info).size(), 1u);
    }
}

TEST_F(RoundTest, EachFailedAllocationChangesNothingOrReportsErr)
{
    // The map list, the point list and the remembered name: each failure ends
    // the run with "err" and the object as it was; the walk ends at the first
    // run in which no allocation failed.
    const std::string actions = Set(MapPopup, "smile") + Digit(0) + "accept";
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 50) << "allocations never stop failing";
        SCOPED_TRACE("allocation " + std::to_string(n));
        reload();
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 4});
        faults().failAllocation = n;
        panels().clearRecords();
        script(actions);
        EXPECT_EQ(runCutShort(Command), 0);
        if (record().failedAllocations == 0) {
            EXPECT_TRUE(BitsAre(object(), "smile", 0, {1.0f, -3.0f, 0.0f}));
            EXPECT_TRUE(support::MessagesWere(record(), {"info: MORPH [ smile ]: Round n. <1>23. 456. 789"}));
            break;
        }
        EXPECT_TRUE(support::MessagesWere(record(), {"error: err"}));
        EXPECT_TRUE(support::SameObject(object(), before));
        for (const host::EditRecord &edit : record().edits)
            EXPECT_EQ(edit.endCode, EDIT_DISCARD);
    }
}

} // namespace
