// The MorphModAnyAxis panel end to end: its layout and first-drawn state, the
// fields and ghosting of each operation, the reset buttons, the keys, and what
// a confirmation remembers (and a cancel does not).
#include <string>
#include <vector>

#include "tests/axis/axis_fixture.h"

namespace {

using namespace axis_test;
using host::ControlRecord;
using host::DrawState;
using support::Click;
using support::SetNumber;

using AxisPanelTest = AxisTest;

// What the panel shows of the numbers and toggles.
struct Shown {
    int operation;
    double amounts[3], factors[3];
    int axes[3], sides[3], force;
};

const Shown Initial = {0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 0, 0}, 1};

void ExpectShows(const std::vector<ControlRecord> &c, const Shown &s)
{
    ASSERT_EQ(c.size(), static_cast<size_t>(ControlCount));
    EXPECT_EQ(c[OperationChoice].integer, s.operation);
    EXPECT_EQ(c[ForceToggle].integer, s.force);
    for (int r : {X, Y, Z}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(c[AmountField(r)].numbers[0], s.amounts[r]);
        EXPECT_EQ(c[FactorField(r)].numbers[0], s.factors[r]);
        EXPECT_EQ(c[AxisToggle(r)].integer, s.axes[r]);
        EXPECT_EQ(c[SideToggle(r)].integer, s.sides[r]);
    }
}

// The fields of Set and Add/Sub, or of Multi (the "S" toggles ghosted).
void ExpectFieldsOf(const std::vector<ControlRecord> &c, bool multi)
{
    for (int r : {X, Y, Z}) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(support::DrawnAs(c, SideToggle(r), multi ? DrawState::Ghosted : DrawState::Shown));
        EXPECT_TRUE(support::DrawnAs(c, AmountField(r), multi ? DrawState::Hidden : DrawState::Shown));
        EXPECT_TRUE(support::DrawnAs(c, FactorField(r), multi ? DrawState::Shown : DrawState::Hidden));
        EXPECT_TRUE(support::DrawnAs(c, AxisToggle(r), DrawState::Shown));
        EXPECT_TRUE(support::DrawnAs(c, RowReset(r), DrawState::Shown));
    }
}

TEST_F(AxisPanelTest, FirstRunShowsTheLayoutAndTheInitialChoices)
{
    script("cancel");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    const host::PanelRecord *panel = lastPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title, "MorphModAnyAxis");
    const host::PanelSnapshot &open = panel->atOpen;
    EXPECT_EQ(open.width, 210);
    EXPECT_EQ(open.height, 142);
    // Centred as a 320 x 250 panel (on Windows the desktop is the real one,
    // which the host reports too): y before the open, x in the open handler.
    EXPECT_EQ(open.x, (state().desktopWidth - 320) >> 1);
    EXPECT_EQ(open.y, (state().desktopHeight - 250) >> 1);

    const char *B = CONTROL_BOOL;
    const char *F = CONTROL_FLOAT;
    EXPECT_TRUE(support::LaidOutAs(
        open.controls, ControlCount,
        {{MapPopup, CONTROL_POPUP, "", 0, -2},
         {OperationChoice, CONTROL_CHOICE, "", 0, 20},
         {AxisToggle(X), B, " X", 89, 20}, {AxisToggle(Y), B, " Y", 89, 40}, {AxisToggle(Z), B, " Z", 89, 60},
         {ForceToggle, B, "force mapping", 122, 82},
         {SideToggle(X), B, "S", 68, 20}, {SideToggle(Y), B, "S", 68, 40}, {SideToggle(Z), B, "S", 68, 60},
         {RowReset(X), CONTROL_BUTTON, "I", 190, 20}, {RowReset(Y), CONTROL_BUTTON, "I", 190, 40},
         {RowReset(Z), CONTROL_BUTTON, "I", 190, 60}, {ResetAll, CONTROL_BUTTON, "I", 190, -2},
         {AmountField(X), F, "", 122, 20}, {AmountField(Y), F, "", 122, 40}, {AmountField(Z), F, "", 122, 60},
         {FactorField(X), F, "", 122, 20}, {FactorField(Y), F, "", 122, 40}, {FactorField(Z), F, "", 122, 60}}));

    const std::vector<ControlRecord> &c = open.controls;
    EXPECT_EQ(c[MapPopup].popupWidth, 180);
    EXPECT_EQ(c[MapPopup].items, (std::vector<std::string>{"other", "M"}));
    EXPECT_EQ(c[MapPopup].integer, 1); // the current morph
    EXPECT_EQ(c[OperationChoice].orientation, CHOICE_VERTICAL);
    EXPECT_EQ(c[OperationChoice].items, (std::vector<std::string>{"   Set", "Add/Sub", "  Multi"}));
    for (int r : {X, Y, Z}) {
        EXPECT_EQ(c[AxisToggle(r)].width, 28);
        EXPECT_EQ(c[SideToggle(r)].width, 16);
        EXPECT_EQ(c[RowReset(r)].width, 16);
        EXPECT_EQ(c[AxisToggle(r)].height, 0);
        EXPECT_EQ(c[AmountField(r)].descriptor, static_cast<uint32_t>(DESCRIPTOR_DISTANCE));
        EXPECT_EQ(c[FactorField(r)].descriptor, static_cast<uint32_t>(DESCRIPTOR_FLOAT));
    }
    EXPECT_EQ(c[ResetAll].width, 16);
    EXPECT_EQ(c[ForceToggle].width, 84);

    ExpectShows(c, Initial);
    // The one call of the operation handler before opening hid the factor
    // fields, and the toolkit's first draw keeps them hidden.
    ExpectFieldsOf(c, false);
    EXPECT_TRUE(support::NoMessages(record()));
    EXPECT_TRUE(record().edits.empty());
}

// A click on the choice and keys 1-3 switch the fields alike; Set and
// Add/Sub share theirs.
TEST_F(AxisPanelTest, TheOperationDecidesTheFieldsShownAndTheGhosting)
{
    struct Case {
        std::string script;
        int operation;
    } cases[] = {
        {SetNumber(OperationChoice, 2), 2},
        {SetNumber(OperationChoice, 2) + SetNumber(OperationChoice, 0), 0},
        {SetNumber(OperationChoice, 2) + SetNumber(OperationChoice, 1), 1},
        {SetNumber(OperationChoice, 1) + SetNumber(OperationChoice, 0), 0},
        {"key 3; ", 2},
        {"key 3; key 1; ", 0},
        {"key 3; key 2; ", 1},
        {"key 2; ", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script + "cancel");
        ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
        const std::vector<ControlRecord> &at = lastPanel()->atClose.controls;
        ASSERT_EQ(at.size(), static_cast<size_t>(ControlCount));
        EXPECT_EQ(at[OperationChoice].integer, c.operation);
        ExpectFieldsOf(at, c.operation == 2);
    }
}

// A remembered Multi is first drawn with its factor fields and ghosted "S".
TEST_F(AxisPanelTest, ARememberedMultiIsFirstDrawnWithTheFactors)
{
    script(SetNumber(OperationChoice, 2) + "accept");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    script("cancel");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    ExpectFieldsOf(lastPanel()->atOpen.controls, true);
}

TEST_F(AxisPanelTest, ResetButtonsAndKeysResetTheirRowsWhicheverFieldIsShown)
{
    // Amounts 1, 2, 3 and factors 4, 5, 6, then the factors shown.
    const std::string numbers = SetNumber(AmountField(X), 1) + SetNumber(AmountField(Y), 2) +
                                SetNumber(AmountField(Z), 3) + SetNumber(OperationChoice, 2) +
                                SetNumber(FactorField(X), 4) + SetNumber(FactorField(Y), 5) +
                                SetNumber(FactorField(Z), 6);
    struct Case {
        std::string action;
        double amounts[3], factors[3];
    } cases[] = {
        {Click(RowReset(X)), {0, 2, 3}, {1, 5, 6}}, {"key Q; ", {0, 2, 3}, {1, 5, 6}},
        {Click(RowReset(Y)), {1, 0, 3}, {4, 1, 6}}, {"key W; ", {1, 0, 3}, {4, 1, 6}},
        {Click(RowReset(Z)), {1, 2, 0}, {4, 5, 1}}, {"key E; ", {1, 2, 0}, {4, 5, 1}},
        {Click(ResetAll), {0, 0, 0}, {1, 1, 1}},    {"key a; ", {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        script(numbers + c.action + "cancel");
        ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
        const std::vector<ControlRecord> &at = lastPanel()->atClose.controls;
        ASSERT_EQ(at.size(), static_cast<size_t>(ControlCount));
        for (int r : {X, Y, Z}) {
            EXPECT_EQ(at[AmountField(r)].numbers[0], c.amounts[r]) << r;
            EXPECT_EQ(at[FactorField(r)].numbers[0], c.factors[r]) << r;
        }
    }
}

// Flips act on ghosted controls too: in Multi the "S" toggles still flip.
TEST_F(AxisPanelTest, KeysFlipTogglesAndActivateTheShownField)
{
    struct Case {
        std::string keys;
        Shown shown;
        int active; // the control activated for typing, or -1
    } cases[] = {
        {"key q; key e; ", {0, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}, 1}, -1},
        {"key w; key w; ", Initial, -1},
        {"key 0x11; key 0x17; key 0x05; ", {0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 1, 1}, 1}, -1},
        {"key 3; key 0x11; ", {2, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 1}, -1},
        {"key Space; ", {0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 0, 0}, 0}, -1},
        {"key Tab; ", Initial, AmountField(X)},
        {"key 3; key Tab; ", {2, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 0, 0}, 1}, FactorField(X)},
        {"key z; ", Initial, -1}, // not the panel's: nothing changes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        script(c.keys + "cancel");
        ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
        const std::vector<ControlRecord> &at = lastPanel()->atClose.controls;
        ExpectShows(at, c.shown);
        for (int k = 0; k < ControlCount; ++k)
            EXPECT_EQ(at[static_cast<size_t>(k)].active, k == c.active) << k;
    }
}

// Enter and d close the panel as accepted: the run goes on and edits.
TEST_F(AxisPanelTest, EnterAndDConfirmThePanel)
{
    for (const char *key : {"Enter", "d"}) {
        SCOPED_TRACE(key);
        Start();
        script(SetNumber(AxisToggle(Y), 0) + SetNumber(AxisToggle(Z), 0) + SetNumber(SideToggle(X), 0) +
               SetNumber(AmountField(X), 2) + "key " + key + "; accept");
        ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
        EXPECT_TRUE(lastPanel()->accepted);
        EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_MORF, "M", 1, {2, -0.5f, 0.125f}));
    }
}

// Amounts and factors are both stored whichever operation is confirmed, with
// the toggles and the operation; a cancel stores nothing; and no remembered
// bit of another command changes.
TEST_F(AxisPanelTest, AConfirmationRemembersEverythingAndACancelNothing)
{
    state().currentMorphName.clear();
    script("cancel");
    ASSERT_EQ(run("RozezEredaDaror"), ACTIVATE_OK);
    const std::vector<ControlRecord> roundBefore = lastPanel()->atOpen.controls;

    // Confirmed with Set, after factors were typed in Multi.
    script(SetNumber(AmountField(X), 1) + SetNumber(AmountField(Y), 2) + SetNumber(AmountField(Z), 3) +
           "key 3; " + SetNumber(FactorField(X), 4) + SetNumber(FactorField(Y), 5) +
           SetNumber(FactorField(Z), 6) + "key 1; " + SetNumber(AxisToggle(Y), 0) +
           SetNumber(SideToggle(X), 0) + SetNumber(SideToggle(Z), 1) + SetNumber(ForceToggle, 0) +
           "accept");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    const Shown afterSet = {0, {1, 2, 3}, {4, 5, 6}, {1, 0, 1}, {0, 0, 1}, 0};
    script("cancel");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    ExpectShows(lastPanel()->atOpen.controls, afterSet);

    // Confirmed with Multi: the amount typed before the switch is kept.
    script(SetNumber(AmountField(X), 7) + "key 3; accept");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    const Shown afterMulti = {2, {7, 2, 3}, {4, 5, 6}, {1, 0, 1}, {0, 0, 1}, 0};

    // A cancelled panel, whatever was changed in it, leaves all as it was.
    script("key 1; key a; key q; key Space; " + SetNumber(SideToggle(X), 1) + "cancel");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    ExpectShows(lastPanel()->atOpen.controls, afterMulti);
    script("cancel");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    ExpectShows(lastPanel()->atOpen.controls, afterMulti);

    script("cancel");
    ASSERT_EQ(run("RozezEredaDaror"), ACTIVATE_OK);
    const std::vector<ControlRecord> &roundAfter = lastPanel()->atOpen.controls;
    ASSERT_EQ(roundAfter.size(), roundBefore.size());
    for (size_t k = 0; k < roundAfter.size(); ++k)
        EXPECT_EQ(roundAfter[k].integer, roundBefore[k].integer) << "RozezEredaDaror control " << k;
}

} // namespace
