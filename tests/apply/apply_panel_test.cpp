// Apply_Morphs end to end, the panel: its controls and layout, the texts by
// build, the column switching, the row buttons and keys, and what a confirmed
// panel leaves for the next run of the same load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/panels/toolkit.h"
#include "tests/apply/apply_fixture.h"

namespace {

using namespace apply_test;
using support::Click;
using support::Ref;
using support::Set;
using support::SetNumber;
using host::ControlRecord;
using host::DrawState;

const char NoMorphText[] = "選択中のモーフはありません";
const char ReleaseLabel[] = "モーフを解除";
const char AbsoluteTab[] = " 絶対モーフ ";
const char RelativeTab[] = " 相対モーフ ";

class ApplyPanelTest : public ApplyTest {
protected:
    // Runs the command with a panel script; the panel shown, or null. The
    // script must be understood whole.
    const host::PanelRecord *RunPanel(const std::string &actions, int expected = ACTIVATE_OK)
    {
        modeller().panels().clearRecords();
        script(actions);
        EXPECT_EQ(run("Apply_Morphs"), expected);
        for (const std::string &error : modeller().panels().scriptErrors())
            ADD_FAILURE() << error;
        const auto &panels = modeller().panels().panelRecords();
        EXPECT_EQ(panels.size(), 1u);
        return panels.empty() ? nullptr : &panels.back();
    }
};

std::vector<int> Values(const std::vector<ControlRecord> &c, int first, int count)
{
    std::vector<int> values;
    for (int k = 0; k < count; ++k)
        values.push_back(c[first + k].integer);
    return values;
}

std::vector<double> Percents(const std::vector<ControlRecord> &c)
{
    std::vector<double> values;
    for (int k = 0; k < 8; ++k)
        values.push_back(c[Percent(k)].numbers[0]);
    return values;
}

const std::vector<double> AllFull(8, 100.0);

// Which map column is drawn: the popups, their "I" and the "N" buttons.
void ExpectColumnShown(const std::vector<ControlRecord> &c, bool relative, const std::string &what)
{
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(c[RelativePopup(k)].draw == DrawState::Shown, relative) << what << " row " << k;
        EXPECT_EQ(c[RelativeReset(k)].draw == DrawState::Shown, relative) << what << " row " << k;
        EXPECT_EQ(c[AbsolutePopup(k)].draw == DrawState::Shown, !relative) << what << " row " << k;
        EXPECT_EQ(c[AbsoluteReset(k)].draw == DrawState::Shown, !relative) << what << " row " << k;
        if (k < 7) {
            EXPECT_EQ(c[RelativeFill(k)].draw == DrawState::Shown, relative) << what << " N " << k;
            EXPECT_EQ(c[AbsoluteFill(k)].draw == DrawState::Shown, !relative) << what << " N " << k;
        }
        EXPECT_EQ(c[Percent(k)].draw, DrawState::Shown) << what;
        EXPECT_EQ(c[PercentReset(k)].draw, DrawState::Shown) << what;
    }
    EXPECT_EQ(c[InitMaps].draw, DrawState::Shown) << what;
    EXPECT_EQ(c[InitPercents].draw, DrawState::Shown) << what;
}

TEST_F(ApplyPanelTest, FirstRunShowsEveryControlInItsPlaceWithRelativeModeAndEmptyRows)
{
    state().setCurrentMorph(MAP_TYPE_MORF, "M2");
#ifndef _WIN32
    // Odd sizes: centred with halves rounded down. (On Windows the module
    // measures the real desktop, which the host reports too.)
    state().desktopWidth = 1001;
    state().desktopHeight = 777;
#endif
    const host::PanelRecord *panel = RunPanel("cancel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title, "Apply_Morphs");
    EXPECT_FALSE(panel->accepted);
    // Centred on the desktop as a 320 x 250 panel.
    EXPECT_EQ(panel->atOpen.x, (state().desktopWidth - 320) >> 1);
    EXPECT_EQ(panel->atOpen.y, (state().desktopHeight - 250) >> 1);
    EXPECT_EQ(panel->atOpen.height, 230);

    const std::vector<ControlRecord> &c = panel->atOpen.controls;
    ASSERT_EQ(c.size(), static_cast<size_t>(ControlCount));
    std::vector<support::Placed> places = {
        {InfoLine, "InfoControl", "", -5, 0},
        {ModeTab, "TabChoiceControl", "", 0, 25},
        {InitMaps, "ButtonControl", " Init", 173, 25},
        {InitPercents, "ButtonControl", " Init", 279, 25},
        {ReleaseToggle, "BoolButtonControl", ReleaseLabel, 173, 0},
    };
    for (int k = 0; k < 8; ++k) {
        const int y = 48 + 20 * k;
        places.push_back({RelativePopup(k), "PopupControl", "", 0, y});
        places.push_back({AbsolutePopup(k), "PopupControl", "", 0, y});
        places.push_back({Percent(k), "PercentControl", "", 206, y});
        places.push_back({RelativeReset(k), "ButtonControl", "I", 173, y});
        places.push_back({AbsoluteReset(k), "ButtonControl", "I", 173, y});
        places.push_back({PercentReset(k), "ButtonControl", "I", 297, y});
        if (k < 7) {
            places.push_back({RelativeFill(k), "ButtonControl", "N", 191, y});
            places.push_back({AbsoluteFill(k), "ButtonControl", "N", 191, y});
        }
    }
    EXPECT_TRUE(support::LaidOutAs(c, ControlCount, places));
    EXPECT_EQ(places.size() + 2, static_cast<size_t>(ControlCount)); // and the two rules
    for (int rule : {FirstRule, SecondRule}) {
        EXPECT_EQ(c[rule].kind, "BorderControl");
        EXPECT_EQ(c[rule].label, "");
    }
    EXPECT_EQ(c[FirstRule].y, 21);
    EXPECT_EQ(c[SecondRule].y, 44);

    // The descriptors: areas (buttons, the toggle, the rules) by width and
    // height 0, the popups by their popup width, the percentages by range.
    struct Size {
        int index;
        uint32_t descriptor;
        int width;
    };
    std::vector<Size> sizes = {{InfoLine, DESCRIPTOR_STRING, 32},  {ReleaseToggle, DESCRIPTOR_AREA, 76},
                               {FirstRule, DESCRIPTOR_AREA, 310},  {SecondRule, DESCRIPTOR_AREA, 310},
                               {InitMaps, DESCRIPTOR_AREA, 34},    {InitPercents, DESCRIPTOR_AREA, 34},
                               {Percent(0), DESCRIPTOR_RANGE, 32}};
    for (int k = 0; k < 8; ++k)
        for (int button : {RelativeReset(k), AbsoluteReset(k), PercentReset(k), k < 7 ? RelativeFill(k) : -1,
                           k < 7 ? AbsoluteFill(k) : -1})
            if (button >= 0)
                sizes.push_back({button, DESCRIPTOR_AREA, 16});
    for (const Size &size : sizes) {
        SCOPED_TRACE(size.index);
        EXPECT_EQ(c[size.index].descriptor, size.descriptor);
        EXPECT_EQ(c[size.index].width, size.width);
        EXPECT_EQ(c[size.index].height, 0);
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(c[RelativePopup(k)].popupWidth, 165);
        EXPECT_EQ(c[AbsolutePopup(k)].popupWidth, 165);
        EXPECT_EQ(c[Percent(k)].descriptor, static_cast<uint32_t>(DESCRIPTOR_RANGE));
        EXPECT_EQ(c[Percent(k)].width, 32);
        EXPECT_EQ(c[Percent(k)].minimum, -200);
        EXPECT_EQ(c[Percent(k)].maximum, 200);
    }
    EXPECT_EQ(c[ModeTab].descriptor, static_cast<uint32_t>(DESCRIPTOR_CHOICE));
    EXPECT_EQ(c[ModeTab].orientation, CHOICE_HORIZONTAL);

    // The values of a first run: relative mode, no maps, every percentage 100.
    EXPECT_EQ(c[InfoLine].text, "M2");
    EXPECT_EQ(c[ModeTab].integer, 1);
    EXPECT_EQ(c[ModeTab].items, (std::vector<std::string>{AbsoluteTab, RelativeTab}));
    EXPECT_EQ(c[ReleaseToggle].integer, 0);
    EXPECT_EQ(c[ReleaseToggle].draw, DrawState::Shown);
    EXPECT_EQ(Values(c, RelativePopup(0), 8), std::vector<int>(8, 0));
    EXPECT_EQ(Values(c, AbsolutePopup(0), 8), std::vector<int>(8, 0));
    EXPECT_EQ(Percents(c), AllFull);
    // Only maps holding a value on a selected foreground point are offered.
    EXPECT_EQ(c[RelativePopup(0)].items, (std::vector<std::string>{"-- None --", "M1", "M2"}));
    EXPECT_EQ(c[AbsolutePopup(7)].items, (std::vector<std::string>{"-- None --", "S1", "S2"}));
    ExpectColumnShown(c, true, "first run");

    // Cancelled: nothing but the listing edit.
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD}}));
    EXPECT_TRUE(support::SameObject(object(), before));
}

// The information line and the release toggle by the current morph and the
// build, with the texts of the build's set (decoded alike on every build);
// the letter a flips the toggle only where it is drawn normally.
TEST_F(ApplyPanelTest, InformationLineAndReleaseToggleFollowTheCurrentMorphAndTheBuild)
{
    struct Case {
        uint32_t build;
        const char *current;
        DrawState toggle;
        const char *info;
    } cases[] = {
        {2000, "M2", DrawState::Shown, "M2"},
        {1540, nullptr, DrawState::Ghosted, NoMorphText},
        {1539, nullptr, DrawState::Ghosted, NoMorphText},
        {1539, "S1", DrawState::Shown, "S1"},
        {1447, "M2", DrawState::Hidden, "M2"},
        {1447, nullptr, DrawState::Hidden, NoMorphText},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.build) + (k.current ? k.current : " none"));
        state().build = k.build;
        if (k.current)
            state().setCurrentMorph(MAP_TYPE_SPOT, k.current);
        else
            state().clearCurrentMorph();
        const host::PanelRecord *panel = RunPanel("key a; cancel");
        ASSERT_TRUE(panel);
        const std::vector<ControlRecord> &c = panel->atClose.controls;
        EXPECT_EQ(c[InfoLine].text, k.info);
        EXPECT_EQ(c[ReleaseToggle].draw, k.toggle);
        EXPECT_EQ(c[ReleaseToggle].label, ReleaseLabel);
        EXPECT_EQ(c[ReleaseToggle].integer, k.toggle == DrawState::Shown ? 1 : 0);
        EXPECT_EQ(c[ModeTab].items, (std::vector<std::string>{AbsoluteTab, RelativeTab}));
    }
}

TEST_F(ApplyPanelTest, TheTabSwitchesTheColumnsAndSpaceFlipsTheMode)
{
    const host::PanelRecord *panel = RunPanel(SetNumber(ModeTab, 0) + "cancel");
    ASSERT_TRUE(panel);
    ExpectColumnShown(panel->atClose.controls, false, "absolute tab");
    panel = RunPanel(SetNumber(ModeTab, 0) + SetNumber(ModeTab, 1) + "cancel");
    ASSERT_TRUE(panel);
    ExpectColumnShown(panel->atClose.controls, true, "back to relative");

    // Space flips the tab's value only (the column drawn is the toolkit's);
    // the mode that runs is the tab's value.
    const std::vector<Slot> relative = {{"M1", 100}}, absolute = {{"S1", 100}};
    script(SetNumber(ModeTab, 0) + Set(AbsolutePopup(0), "S1") + SetNumber(ModeTab, 1) +
           Set(RelativePopup(0), "M1") + "accept");
    ASSERT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_TRUE(support::PositionIs(object(), p, Baked(before, p, true, relative)));
    const host::Object afterRelative = object();
    panel = RunPanel("key Space; accept");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->atClose.controls[ModeTab].integer, 0);
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_TRUE(support::PositionIs(object(), p, Baked(afterRelative, p, false, absolute)));
}

// "N" fills its row and the rows below with the next maps of its column's
// list; "I" empties a row or sets its percentage back to 100; " Init" empties
// the column shown or sets every percentage to 100.
TEST_F(ApplyPanelTest, RowButtonsFillAndEmptyTheirRows)
{
    struct Case {
        const char *what;
        std::string actions;
        std::vector<int> relative, absolute;
        std::vector<double> percents;
    } cases[] = {
        {"N on an empty first row", Click(RelativeFill(0)),
         {1, 2, 0, 0, 0, 0, 0, 0}, std::vector<int>(8, 0), AllFull},
        {"N on row 6 fills rows 6 and 7 only",
         Set(RelativePopup(0), "M2") + Click(RelativeFill(6)),
         {2, 0, 0, 0, 0, 0, 1, 2}, std::vector<int>(8, 0), AllFull},
        {"N on a row holding the last map", Set(RelativePopup(2), "M2") + Click(RelativeFill(2)),
         {0, 0, 2, 0, 0, 0, 0, 0}, std::vector<int>(8, 0), AllFull},
        {"N of the absolute column", SetNumber(ModeTab, 0) + Set(AbsolutePopup(3), "S1") + Click(AbsoluteFill(3)),
         std::vector<int>(8, 0), {0, 0, 0, 1, 2, 0, 0, 0}, AllFull},
        {"I of a map row and of a percentage",
         Click(RelativeFill(0)) + SetNumber(Percent(0), 10) + SetNumber(Percent(1), 20) +
             Click(RelativeReset(1)) + Click(PercentReset(0)),
         {1, 0, 0, 0, 0, 0, 0, 0}, std::vector<int>(8, 0),
         {100, 20, 100, 100, 100, 100, 100, 100}},
        {"Init empties the column shown only",
         Click(RelativeFill(0)) + SetNumber(ModeTab, 0) + Click(AbsoluteFill(0)) + Click(InitMaps),
         {1, 2, 0, 0, 0, 0, 0, 0}, std::vector<int>(8, 0), AllFull},
        {"Init of the percentages", SetNumber(Percent(3), -150) + SetNumber(Percent(7), 0.5) + Click(InitPercents),
         std::vector<int>(8, 0), std::vector<int>(8, 0), AllFull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const host::PanelRecord *panel = RunPanel(c.actions + "cancel");
        ASSERT_TRUE(panel);
        const std::vector<ControlRecord> &controls = panel->atClose.controls;
        EXPECT_EQ(Values(controls, RelativePopup(0), 8), c.relative);
        EXPECT_EQ(Values(controls, AbsolutePopup(0), 8), c.absolute);
        EXPECT_EQ(Percents(controls), c.percents);
    }
}

TEST_F(ApplyPanelTest, KeysMoveIntoThePercentagesAndClose)
{
    struct Case {
        const char *keys;
        bool intoPercent;
    } cases[] = {{"key Tab; key Enter; accept", true}, {"key d; accept", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        // The close from the key handler confirms the panel (the accept after
        // it restates that close).
        const host::PanelRecord *panel = RunPanel(Set(RelativePopup(0), "M1") + c.keys);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->closed);
        EXPECT_TRUE(panel->accepted);
        EXPECT_EQ(panel->atClose.controls[Percent(0)].active, c.intoPercent);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_EQ(record().pointsMoved, 2u); // p0 and p1 hold M1
    }
}

// A confirmed panel is the next run's preselection: names are found again in
// the lists of that run, and a row shows its remembered percentage only where
// the remembered mode's column names a map.
TEST_F(ApplyPanelTest, TheNextRunIsPreselectedFromTheConfirmedPanel)
{
    ASSERT_TRUE(RunPanel(Set(RelativePopup(0), "M2") + SetNumber(Percent(0), 25) +
                         Set(RelativePopup(1), "M1") + SetNumber(Percent(1), 75) +
                         SetNumber(Percent(2), 60) + SetNumber(ModeTab, 0) + Set(AbsolutePopup(2), "S2") +
                         SetNumber(ModeTab, 1) + "accept"));
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_TRUE(support::PositionIs(object(), p,
                                        Baked(before, p, true, {{"M2", 25}, {"M1", 75}})));

    struct Case {
        const char *what;
        std::vector<uint32_t> selection;
        std::vector<int> relative, absolute;
        std::vector<double> percents;
    } cases[] = {
        // Only p0 selected: M2 and S2 are not offered, M1 is entry 1.
        {"fewer maps on the selection", {0}, {0, 1, 0, 0, 0, 0, 0, 0}, std::vector<int>(8, 0),
         {100, 75, 100, 100, 100, 100, 100, 100}},
        {"every map again", {0, 1, 2, 3, 5}, {2, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0, 0, 0},
         {25, 75, 100, 100, 100, 100, 100, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state().selectPoints(object(), c.selection);
        const host::PanelRecord *panel = RunPanel("cancel");
        ASSERT_TRUE(panel);
        const std::vector<ControlRecord> &controls = panel->atOpen.controls;
        EXPECT_EQ(controls[ModeTab].integer, 1);
        EXPECT_EQ(Values(controls, RelativePopup(0), 8), c.relative);
        EXPECT_EQ(Values(controls, AbsolutePopup(0), 8), c.absolute);
        EXPECT_EQ(Percents(controls), c.percents);
    }

    // Confirmed in absolute mode: percentage 0 goes with the absolute row 0,
    // and row 1, empty there, goes back to 100 though the relative row names M1.
    ASSERT_TRUE(RunPanel(SetNumber(ModeTab, 0) + Set(AbsolutePopup(0), "S1") +
                         SetNumber(Percent(0), 40) + SetNumber(Percent(1), 5) + "accept"));
    const host::PanelRecord *panel = RunPanel("cancel");
    ASSERT_TRUE(panel);
    const std::vector<ControlRecord> &controls = panel->atOpen.controls;
    EXPECT_EQ(controls[ModeTab].integer, 0);
    ExpectColumnShown(controls, false, "remembered absolute mode");
    EXPECT_EQ(Values(controls, AbsolutePopup(0), 8), (std::vector<int>{1, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Values(controls, RelativePopup(0), 8), (std::vector<int>{2, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Percents(controls), (std::vector<double>{40, 100, 100, 100, 100, 100, 100, 100}));
}

// Confirming with no map in the chosen mode's column: the warning, no move,
// no write edit; what the panel held is remembered all the same.
TEST_F(ApplyPanelTest, ConfirmingWithoutAMapInTheChosenColumnWarnsAndMovesNothing)
{
    const host::PanelRecord *panel = RunPanel(SetNumber(ModeTab, 0) + Set(AbsolutePopup(1), "S2") +
                                              SetNumber(ModeTab, 1) + "accept");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(support::MessagesWere(record(), {"warning: not select Morph map"}));
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD}}));
    EXPECT_TRUE(support::SameObject(object(), before));

    panel = RunPanel("cancel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->atOpen.controls[ModeTab].integer, 1);
    EXPECT_EQ(Values(panel->atOpen.controls, AbsolutePopup(0), 8),
              (std::vector<int>{0, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Values(panel->atOpen.controls, RelativePopup(0), 8), std::vector<int>(8, 0));
}

// No toolkit, no panel or a control refused: the run ends with nothing shown,
// nothing stored and nothing moved.
TEST_F(ApplyPanelTest, WithoutItsPanelTheRunEndsQuietly)
{
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        faults().clear();
        if (which == 0)
            faults().withhold("LWPanelServices");
        else if (which == 1)
            faults().failPanelCreate = 1;
        else if (which == 2)
            faults().failControlAdd = 1;
        else
            faults().failControlAdd = ControlCount; // the last rule
        modeller().panels().clearRecords();
        script(Set(RelativePopup(0), "M1") + "accept");
        EXPECT_EQ(runCutShort("Apply_Morphs"), ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD}}));
        EXPECT_TRUE(modeller().panels().panelRecords().empty());
        EXPECT_TRUE(support::SameObject(object(), before));
    }
    // Nothing of those runs was remembered: the next panel starts afresh.
    faults().clear();
    const host::PanelRecord *panel = RunPanel("cancel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(Values(panel->atOpen.controls, RelativePopup(0), 8), std::vector<int>(8, 0));
}

} // namespace
