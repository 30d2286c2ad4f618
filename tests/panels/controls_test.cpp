// The control-panel toolkit, driven as a plug-in drives it, answered by the
// scripted user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/panels/toolkit.h"

namespace {

// Handler calls in the order they ran. Tests compare the whole vector, so an extra, missing or
// reordered call fails them as surely as a wrong value.
struct Calls {
    std::vector<std::string> log; // "tag:value" per handler call
};

// User data for one watched control. The control gets only a pointer to it, so it has to stay
// alive for every open of the panel; the tests keep it in a local that outlives the last open.
struct Tagged {
    Calls *calls;
    const char *tag;
};

// Reads the control's value through the toolkit. A control that holds another type fails the
// expectation but does not stop the test, so the number returned then means nothing.
int32_t IntOf(PanelControl *c) {
    PanelValue v{};
    c->get(c, CONTROL_VALUE, &v);
    EXPECT_EQ(v.type, static_cast<uint32_t>(VALUE_INTEGER));
    return v.v.integer;
}

// Sets as the module does, not as the user does, so no handler runs. The attribute is a parameter
// because positions such as CONTROL_Y travel in the same integer record as CONTROL_VALUE.
void SetInt(PanelControl *c, int attribute, int32_t n) {
    PanelValue v{};
    v.type = VALUE_INTEGER;
    v.v.integer = n;
    c->set(c, attribute, &v);
}

void SetPointer(PanelControl *c, int attribute, void *p) {
    PanelValue v{};
    v.type = VALUE_POINTER;
    v.v.pointer = p;
    c->set(c, attribute, &v);
}

// Handler for watched controls. It is not given the new value, so it asks the control for it; the
// logged number therefore also shows that the value was stored before the handler ran.
void Record(PanelControl *c, void *data) {
    Tagged *t = static_cast<Tagged *>(data);
    t->calls->log.push_back(std::string(t->tag) + ":" + std::to_string(IntOf(c)));
}

// A handler is sent with the type VALUE_POINTER but through the union's own handler member, which
// spares a cast between a function pointer and an object pointer.
void SetHandler(PanelControl *c, PanelEventHandler h) {
    PanelValue v{};
    v.type = VALUE_POINTER;
    v.v.handler = h;
    c->set(c, CONTROL_EVENT, &v);
}

// The nullptr ends the list, so the valid indexes are 0 to 2 and "set #0 3" must be refused. The
// blanks in " beta " are there for the test that names the item without them.
const char *const kItems[] = {"-- None --", "alpha", " beta ", nullptr};

// Gives each test a fresh toolkit with one empty panel. The member ps is initialised from kit, so
// kit has to be declared before it. Controls are numbered from 0 in the order a test adds them,
// and the scripts' #n and the indexes into the records both rely on that order.
struct ControlsTest : ::testing::Test {
    host::PanelToolkit kit;
    PanelServices *ps = kit.panelServices();
    Panel *panel = nullptr;
    Calls calls;

    void SetUp() override {
        kit.setHostBuild(2000);
        panel = ps->create("Test", nullptr);
        ASSERT_NE(panel, nullptr);
    }

    // Adds an item control. A popup reads widthOrOrientation as its width, here 100, while a
    // choice control reads the same field as its orientation.
    PanelControl *Popup(const char *label) {
        PanelDescriptor d{};
        d.type = DESCRIPTOR_CHOICE;
        d.fields.choice.items = kItems;
        d.fields.choice.widthOrOrientation = 100;
        return ps->addControl(panel, CONTROL_POPUP, &d, label);
    }
    // Sets only the width and leaves the height at 0 from the zeroed descriptor; the descriptor
    // test reads both back.
    PanelControl *Area(const char *kind, const char *label) {
        PanelDescriptor d{};
        d.type = DESCRIPTOR_AREA;
        d.fields.area.width = 16;
        return ps->addControl(panel, kind, &d, label);
    }
    PanelControl *Percent(const char *label) {
        PanelDescriptor d{};
        d.type = DESCRIPTOR_RANGE;
        d.fields.range.width = 32;
        d.fields.range.minimum = -200;
        d.fields.range.maximum = 200;
        return ps->addControl(panel, CONTROL_PERCENT, &d, label);
    }
    // Installs Record together with its user data. Record dereferences that data, so a control
    // must not get the handler without it.
    void Watch(PanelControl *c, Tagged *t) {
        SetHandler(c, Record);
        SetPointer(c, CONTROL_USERDATA, t);
    }
    // Loads a new script and opens the panel with a cancel button. The result is nonzero when the
    // panel was accepted and 0 when it was cancelled. Errors add up over several opens until
    // clearRecords is called.
    int Open(const std::string &script) {
        kit.setScript(host::ParsePanelScript(script));
        return ps->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL);
    }
    // Destroys the panel before ending the run, since a panel still alive at endRun is itself
    // reported as a fault. The strings returned are the module's faults; errors of the script are
    // kept apart in scriptErrors.
    std::vector<std::string> End() {
        ps->destroy(panel);
        return kit.endRun();
    }
};

TEST_F(ControlsTest, UserChangesRunHandlersWithUserDataButPluginSetsDoNot) {
    PanelControl *popup = Popup("");
    PanelControl *button = Area(CONTROL_BUTTON, "I");
    PanelControl *toggle = Area(CONTROL_BOOL, "All");
    Tagged tp{&calls, "popup"}, tb{&calls, "button"}, tt{&calls, "toggle"};
    Watch(popup, &tp);
    Watch(button, &tb);
    Watch(toggle, &tt);

    // These sets come before the open and must leave the log empty. They also fix the starting
    // point for the script: the toggle begins at 1.
    SetInt(popup, CONTROL_VALUE, 1);
    SetInt(toggle, CONTROL_VALUE, 1);
    EXPECT_TRUE(calls.log.empty());

    // By number, by item text (blanks around a tab-like item ignored), a click, a flip.
    EXPECT_NE(Open("set #0 2; set \"\" \"alpha\"; click \"I\"; click \"All\"; click #2"), 0);
    // The empty label finds the popup, and "alpha" is its item 1. The button reports 0 on a click.
    // The toggle starts at 1, so the click by label gives 0 and the click by number gives 1 again.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"popup:2", "popup:1", "button:0", "toggle:0", "toggle:1"}));
    EXPECT_TRUE(kit.scriptErrors().empty());
    Open("set #0 \"beta\"");
    EXPECT_EQ(IntOf(popup), 2);
    EXPECT_TRUE(End().empty());
}

TEST_F(ControlsTest, HiddenAndGhostedControlsRefuseTheUserAndTheRunGoesOn) {
    PanelControl *hidden = Popup("h");
    PanelControl *ghosted = Area(CONTROL_BOOL, "g");
    PanelControl *field = Percent("p");
    Tagged th{&calls, "h"}, tg{&calls, "g"};
    Watch(hidden, &th);
    Watch(ghosted, &tg);
    // draw both paints and sets the state: DRAW_ERASE hides the control and DRAW_GHOST greys it
    // out. The flags read back below show that each state has its own flag.
    hidden->draw(hidden, DRAW_ERASE);
    ghosted->draw(ghosted, DRAW_GHOST);

    PanelValue flags{};
    hidden->get(hidden, CONTROL_FLAGS, &flags);
    EXPECT_EQ(flags.v.integer, static_cast<int32_t>(CONTROL_FLAG_HIDDEN));
    ghosted->get(ghosted, CONTROL_FLAGS, &flags);
    EXPECT_EQ(flags.v.integer, static_cast<int32_t>(CONTROL_FLAG_GHOSTED));

    // Of the six actions only "set #2 55.5" succeeds; the other five each add one error, in script
    // order. A refusal does not end the script, so it runs to its end and the panel is accepted.
    EXPECT_NE(Open("set #0 1; click \"g\"; set #2 55.5; set #0 9; click #2; set #7 1"), 0);
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(IntOf(hidden), 0);
    EXPECT_EQ(IntOf(ghosted), 0);
    PanelValue v{};
    field->get(field, CONTROL_VALUE, &v);
    EXPECT_EQ(v.type, static_cast<uint32_t>(VALUE_FLOAT));
    EXPECT_EQ(v.v.number, 55.5);

    const std::vector<std::string> &errors = kit.scriptErrors();
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_NE(errors[0].find("action 1 (set #0 1): control #0 (PopupControl \"h\") is hidden"), std::string::npos);
    EXPECT_NE(errors[1].find("is ghosted"), std::string::npos);
    EXPECT_NE(errors[2].find("is hidden"), std::string::npos); // refused before its value is looked at
    EXPECT_NE(errors[3].find("cannot be clicked"), std::string::npos);
    EXPECT_NE(errors[4].find("no control #7"), std::string::npos);

    // Shown again, the same control takes the user's change.
    hidden->draw(hidden, DRAW_RENDER);
    Open("set #0 3");
    EXPECT_EQ(kit.scriptErrors().size(), 6u); // item 3 does not exist
    Open("set #0 2");
    // Only the accepted change reached the handler. Neither the refused sets made while the popup
    // was hidden nor the set to the missing item 3 left an entry.
    EXPECT_EQ(calls.log, std::vector<std::string>{"h:2"});
    EXPECT_TRUE(End().empty());
}

// The counterpart of IntOf for percent and float controls, whose values are doubles.
double NumberOf(PanelControl *c) {
    PanelValue v{};
    c->get(c, CONTROL_VALUE, &v);
    EXPECT_EQ(v.type, static_cast<uint32_t>(VALUE_FLOAT));
    return v.v.number;
}

TEST_F(ControlsTest, DescriptorsAreKeptAndARangeClampsTheUsersValue) {
    // The order of adding gives the numbers used below: popup #0, button #1, percent #2, float #3
    // and vertical choice #4.
    Popup("");
    Area(CONTROL_BUTTON, "I");
    PanelControl *percent = Percent("p");
    PanelDescriptor plain{};
    plain.type = DESCRIPTOR_FLOAT;
    PanelControl *number = ps->addControl(panel, CONTROL_FLOAT, &plain, "f");
    PanelDescriptor vertical{};
    vertical.type = DESCRIPTOR_CHOICE;
    vertical.fields.choice.items = kItems;
    vertical.fields.choice.widthOrOrientation = CHOICE_VERTICAL;
    ps->addControl(panel, CONTROL_CHOICE, &vertical, "op");

    // Typed values beyond the range are kept at its ends, and the script is
    // told; the module's own set is not clamped; a field without a range is not.
    PanelValue v{};
    v.type = VALUE_FLOAT;
    v.v.number = 500;
    percent->set(percent, CONTROL_VALUE, &v);
    EXPECT_EQ(NumberOf(percent), 500.0);
    // The cases lie on both sides of the range: -200.5 is just outside, so it is held at -200 with
    // a note, while -200 itself is allowed and gives no note. A clamped value is a note and not an
    // error, so scriptErrors stays empty in every case.
    const struct {
        const char *script;
        double held;
        bool noted;
    } cases[] = {{"set #2 250", 200, true}, {"set #2 -200.5", -200, true}, {"set #2 -200", -200, false},
                 {"set #2 199.75", 199.75, false}, {"set #3 1e6", 1e6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // Without this the notes of earlier cases would still be counted, and the size check below
        // would fail from the second case on.
        kit.clearRecords();
        EXPECT_NE(Open(c.script), 0);
        EXPECT_TRUE(kit.scriptErrors().empty());
        // Character 5 of the script is the digit after '#', so "set #2 250" reads the percent
        // control and "set #3 1e6" the float control.
        EXPECT_EQ(c.script[5] == '2' ? NumberOf(percent) : NumberOf(number), c.held);
        ASSERT_EQ(kit.scriptNotes().size(), c.noted ? 1u : 0u);
    }
    kit.clearRecords();
    Open("set #2 250");
    EXPECT_EQ(kit.scriptNotes().at(0), "panel \"Test\": action 1 (set #2 250): control #2 (PercentControl \"p\") "
                                       "takes 250 as 200 (its range is -200 to 200)");

    // The records were cleared just before the last open, so entry 0 belongs to that open.
    const std::vector<host::ControlRecord> &r = kit.panelRecords().at(0).atOpen.controls;
    EXPECT_EQ(r[0].descriptor, static_cast<uint32_t>(DESCRIPTOR_CHOICE));
    EXPECT_EQ(r[0].popupWidth, 100);
    EXPECT_EQ(r[1].descriptor, static_cast<uint32_t>(DESCRIPTOR_AREA));
    EXPECT_EQ(r[1].width, 16);
    EXPECT_EQ(r[1].height, 0);
    EXPECT_TRUE(r[2].ranged);
    EXPECT_EQ(r[2].width, 32);
    EXPECT_EQ(r[2].minimum, -200);
    EXPECT_EQ(r[2].maximum, 200);
    EXPECT_FALSE(r[3].ranged);
    // The choice control's widthOrOrientation was taken as an orientation, so its popup width
    // stays 0; for the popup in r[0] the same field gave a width of 100.
    EXPECT_EQ(r[4].orientation, CHOICE_VERTICAL);
    EXPECT_EQ(r[4].popupWidth, 0);
    EXPECT_TRUE(End().empty());
}

// The module's set of a percent or float control takes a VALUE_FLOAT record
// only: a modeller reads these values as doubles and would misread another.
TEST_F(ControlsTest, PercentAndFloatControlsRefuseValueRecordsOtherThanFloat) {
    PanelControl *percent = Percent("p");
    PanelDescriptor plain{};
    plain.type = DESCRIPTOR_FLOAT;
    PanelControl *number = ps->addControl(panel, CONTROL_FLOAT, &plain, "f");
    std::vector<std::string> expected;
    // Each control first takes 12.5 and then refuses an integer and a pointer record. It must
    // still hold 12.5 afterwards, so a refused record changes nothing. That makes two faults per
    // control, collected in the order they should be reported.
    for (PanelControl *c : {percent, number}) {
        PanelValue v{};
        v.type = VALUE_FLOAT;
        v.v.number = 12.5;
        c->set(c, CONTROL_VALUE, &v);
        SetInt(c, CONTROL_VALUE, 40);
        SetPointer(c, CONTROL_VALUE, &v);
        EXPECT_EQ(NumberOf(c), 12.5);
        const std::string control =
            c == percent ? "control #0 (PercentControl \"p\")" : "control #1 (FloatControl \"f\")";
        expected.push_back("set of " + control + " with a value record of type " + std::to_string(VALUE_INTEGER));
        expected.push_back("set of " + control + " with a value record of type " + std::to_string(VALUE_POINTER));
    }
    const std::vector<std::string> faults = End();
    // This has to stop the test on a mismatch, because the loop below uses the index of faults on
    // expected as well.
    ASSERT_EQ(faults.size(), expected.size());
    for (std::size_t i = 0; i < faults.size(); ++i)
        EXPECT_NE(faults[i].find(expected[i]), std::string::npos) << faults[i];
}

// The layouts of the panels rely on this: what the module erased before the
// open is still hidden when the panel is first drawn, also after a move or a
// new value; a ghosted control stays ghosted; never-drawn controls are shown.
TEST_F(ControlsTest, TheFirstDrawKeepsErasedControlsHidden) {
    PanelControl *erased = Area(CONTROL_BUTTON, "erased");
    PanelControl *movedAfter = Popup("moved");
    PanelControl *ghosted = Area(CONTROL_BOOL, "ghosted");
    PanelControl *shownAgain = Area(CONTROL_BUTTON, "again");
    Area(CONTROL_BUTTON, "never drawn");
    erased->draw(erased, DRAW_ERASE);
    movedAfter->draw(movedAfter, DRAW_ERASE);
    SetInt(movedAfter, CONTROL_Y, 40);
    SetInt(movedAfter, CONTROL_VALUE, 2);
    ghosted->draw(ghosted, DRAW_GHOST);
    shownAgain->draw(shownAgain, DRAW_ERASE);
    // The last draw before the open decides: erased and then rendered counts as shown.
    shownAgain->draw(shownAgain, DRAW_RENDER);

    EXPECT_NE(Open("click \"erased\""), 0);
    ASSERT_EQ(kit.scriptErrors().size(), 1u);
    EXPECT_NE(kit.scriptErrors()[0].find("is hidden"), std::string::npos);
    const std::vector<host::ControlRecord> &c = kit.panelRecords().at(0).atOpen.controls;
    // One entry per control in the order of adding. The last is the control that no draw call
    // touched, which counts as shown.
    const host::DrawState expected[] = {host::DrawState::Hidden, host::DrawState::Hidden, host::DrawState::Ghosted,
                                        host::DrawState::Shown, host::DrawState::Shown};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i].draw, expected[i]) << c[i].label;
    // The move was stored although the control was hidden at the time.
    EXPECT_EQ(c[1].y, 40);
    EXPECT_TRUE(End().empty());
}

// What the key and open handlers share through PANEL_USERDATA. It carries ps because a handler
// receives only the panel, the data and, for keys, the key.
struct KeyState {
    PanelServices *ps;
    std::vector<uint16_t> keys;
    PanelControl *toggle;
};

// Every key is logged first, then Enter (13) closes the panel and 'q' flips the toggle. The
// handler returns 1 for a key it used and 0 for one it did not, as for 'z'.
int OnKey(Panel *panel, void *data, uint16_t key) {
    KeyState *k = static_cast<KeyState *>(data);
    k->keys.push_back(key);
    if (key == 13) {
        k->ps->close(panel);
        return 1;
    }
    if (key == 'q') {
        // XOR with 1 turns 0 into 1 and 1 into 0, so the 'q' of the first open sets the toggle and
        // the one of the second open clears it.
        SetInt(k->toggle, CONTROL_VALUE, IntOf(k->toggle) ^ 1);
        return 1;
    }
    return 0;
}

// Runs as the panel opens. A position is passed by the address of an int, unlike user data and
// handlers, which are themselves the pointer handed to setAttribute.
void PlaceAt(Panel *panel, void *data) {
    KeyState *k = static_cast<KeyState *>(data);
    int x = 321;
    k->ps->setAttribute(panel, PANEL_X, &x);
}

TEST_F(ControlsTest, KeysReachTheKeyHandlerAndItsCloseAcceptsThePanel) {
    PanelControl *toggle = Area(CONTROL_BOOL, "X");
    KeyState keys{ps, {}, toggle};
    ps->setAttribute(panel, PANEL_USERDATA, &keys);
    ps->setAttribute(panel, PANEL_KEY_HANDLER, reinterpret_cast<void *>(&OnKey));
    ps->setAttribute(panel, PANEL_OPEN_HANDLER, reinterpret_cast<void *>(&PlaceAt));

    // Enter closes: accepted; the "accept" after it belongs to that close; the
    // rest goes to the next panel of the run.
    EXPECT_NE(Open("key q; key z; key Enter; accept; key 0x71; cancel"), 0);
    EXPECT_EQ(keys.keys, (std::vector<uint16_t>{'q', 'z', 13}));
    EXPECT_EQ(IntOf(toggle), 1);
    int x = 0;
    ps->getAttribute(panel, PANEL_X, &x);
    EXPECT_EQ(x, 321);

    // Calls ps->open directly because Open would load a new script and drop the two actions left
    // over from the first. 0x71 is 'q', so the handler flips the toggle before the cancel.
    EXPECT_EQ(ps->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL), 0); // key q, then cancel
    // Cancelling does not undo what the handler set: the toggle keeps the 0 it got from the flip.
    EXPECT_EQ(IntOf(toggle), 0);

    const std::vector<host::PanelRecord> &records = kit.panelRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].atOpen.x, 321); // recorded after the open handler placed it
    // The two snapshots stand on either side of the script: the toggle is 0 in atOpen and 1 in
    // atClose, after the 'q'.
    EXPECT_EQ(records[0].atOpen.controls[0].integer, 0);
    EXPECT_EQ(records[0].atClose.controls[0].integer, 1);
    EXPECT_TRUE(records[0].accepted);
    // A cancelled panel is recorded as closed but not as accepted, so the two flags together tell
    // the outcomes apart.
    EXPECT_TRUE(records[1].closed);
    EXPECT_FALSE(records[1].accepted);
    EXPECT_TRUE(End().empty());
}

TEST_F(ControlsTest, RunningOutAcceptsCancelNeedsTheCancelButtonAndLeftoversAreKept) {
    Area(CONTROL_BOOL, "X");
    // With no action left the user counts as having accepted, so even an empty script gives a
    // nonzero result.
    EXPECT_NE(Open(""), 0);
    EXPECT_NE(Open("click #0"), 0);
    EXPECT_EQ(Open("cancel"), 0);

    kit.setScript(host::ParsePanelScript("cancel; click #0"));
    EXPECT_NE(ps->open(panel, PANEL_OPEN_MODAL), 0); // no cancel offered: refused, then ran out
    ASSERT_EQ(kit.scriptErrors().size(), 1u);
    EXPECT_NE(kit.scriptErrors()[0].find("offers no cancel"), std::string::npos);

    kit.setScript(host::ParsePanelScript("accept; set #0 1"));
    ps->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL);
    // The run is ended before the unused actions are read: endRun leaves them in place and does
    // not count them among the module's faults.
    EXPECT_TRUE(End().empty());
    ASSERT_EQ(kit.unusedActions().size(), 1u);
    EXPECT_EQ(kit.unusedActions()[0].text, "set #0 1");
}

// Button handler that tries to open a second panel while the first is still open modally. The open
// must return 0. The second panel is destroyed here so that it adds no "never destroyed" fault of
// its own.
void OpenAgain(PanelControl *, void *data) {
    PanelServices *ps = static_cast<host::PanelToolkit *>(data)->panelServices();
    Panel *second = ps->create("Second", nullptr);
    EXPECT_EQ(ps->open(second, PANEL_OPEN_MODAL), 0);
    ps->destroy(second);
}

TEST(ControlFaults, MisuseIsReportedByEndRun) {
    host::PanelToolkit kit;
    PanelServices *ps = kit.panelServices();
    kit.setHostBuild(2000);

    Panel *kept = ps->create("Kept", nullptr);
    ASSERT_NE(kept, nullptr);
    Panel *gone = ps->create("Gone", nullptr);
    PanelDescriptor d{};
    d.type = DESCRIPTOR_AREA;
    PanelControl *button = ps->addControl(gone, CONTROL_BUTTON, &d, "B");
    SetHandler(button, OpenAgain);
    SetPointer(button, CONTROL_USERDATA, &kit);
    kit.setScript(host::ParsePanelScript("click #0"));
    // The refused inner open does not harm the outer one, which still ends as accepted.
    EXPECT_NE(ps->open(gone, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL), 0);
    ps->destroy(gone);
    // From here on the handles are stale on purpose. The toolkit still recognises them after the
    // destroy, so it can report the late calls and name the control and the panel.
    SetInt(button, CONTROL_VALUE, 1);
    EXPECT_EQ(ps->open(gone, PANEL_OPEN_MODAL), 0);
    EXPECT_EQ(ps->addControl(kept, "SliderControl", &d, "s"), nullptr);

    const std::vector<std::string> faults = kit.endRun();
    // The first four faults stand in the order they happened. The panel never destroyed comes
    // last, since only endRun can tell that no destroy will follow.
    ASSERT_EQ(faults.size(), 5u);
    EXPECT_EQ(faults[0], "LWPanelServices: panel \"Second\" opened while panel \"Gone\" is open modally");
    EXPECT_NE(faults[1].find("set on control #0 of panel \"Gone\" after the panel was destroyed"), std::string::npos);
    EXPECT_NE(faults[2].find("open on panel \"Gone\" after it was destroyed"), std::string::npos);
    EXPECT_NE(faults[3].find("unknown kind \"SliderControl\""), std::string::npos);
    EXPECT_EQ(faults[4], "LWPanelServices: panel \"Kept\" was never destroyed");
    EXPECT_TRUE(kit.endRun().empty()); // reported once; the next run starts clean
}

// A popup, a choice or a tab indexes the items of a choice descriptor: added
// with any other descriptor (an area, a range) it is not made, and the module
// is told of its fault.
TEST(ControlFaults, AnItemControlWithADescriptorThatIsNotAChoiceIsAFault) {
    for (const char *kind : {CONTROL_POPUP, CONTROL_CHOICE, CONTROL_TAB_CHOICE}) {
        for (uint32_t type : {static_cast<uint32_t>(DESCRIPTOR_AREA), static_cast<uint32_t>(DESCRIPTOR_RANGE)}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(type));
            // A new toolkit for each pair of kind and descriptor type keeps the faults apart, so
            // each pass can expect exactly one.
            host::PanelToolkit kit;
            PanelServices *ps = kit.panelServices();
            kit.setHostBuild(2000);
            Panel *panel = ps->create("P", nullptr);
            ASSERT_NE(panel, nullptr);
            PanelDescriptor d{};
            d.type = type;
            EXPECT_EQ(ps->addControl(panel, kind, &d, "x"), nullptr);
            // The refused control leaves the panel usable, and destroying it keeps the fault list
            // down to the one from addControl.
            ps->destroy(panel);
            const std::vector<std::string> faults = kit.endRun();
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_EQ(faults[0], std::string("LWPanelServices: addControl of ") + kind + " with descriptor type " +
                                     std::to_string(type) + " (a choice descriptor is needed)");
        }
    }
}

} // namespace

namespace {

TEST(ToolkitFaultHook, RefusesTheCallsItIsAskedAboutAndRecordsNoFault) {
    host::PanelToolkit kit;
    std::vector<host::FallibleCall> asked;
    bool refuse = true;
    // The hook is asked before a fallible call is carried out, and true makes that call return
    // nullptr. It captures refuse by reference, so the test can switch between refusing and
    // allowing without installing it again.
    kit.setFaultHook([&](host::FallibleCall kind) {
        asked.push_back(kind);
        return refuse;
    });
    PanelServices *ps = kit.panelServices();
    XPanelServices *xs = kit.xpanelServices();
    const XPanelEntry controls[] = {{0x8001, "a", XTYPE_BOOLEAN}, {0, nullptr, nullptr}};
    EXPECT_EQ(ps->create("P", nullptr), nullptr);
    EXPECT_EQ(xs->create(XPANEL_FORM, controls), nullptr);
    refuse = false;
    Panel *panel = ps->create("P", nullptr);
    ASSERT_NE(panel, nullptr);
    PanelDescriptor d{};
    d.type = DESCRIPTOR_AREA;
    refuse = true;
    EXPECT_EQ(ps->addControl(panel, CONTROL_BUTTON, &d, "B"), nullptr);
    // A call the toolkit refuses on its own (an unknown kind) does not reach the hook.
    EXPECT_EQ(ps->addControl(panel, "SliderControl", &d, "s"), nullptr);
    refuse = false;
    EXPECT_NE(ps->addControl(panel, CONTROL_BUTTON, &d, "B"), nullptr);
    // Creating a form is reported as PanelCreate too, so there are three of these: the refused
    // panel, the refused form and the panel that was made. Two ControlAdd follow, one refused and
    // one allowed.
    const std::vector<host::FallibleCall> expected = {
        host::FallibleCall::PanelCreate, host::FallibleCall::PanelCreate, host::FallibleCall::PanelCreate,
        host::FallibleCall::ControlAdd, host::FallibleCall::ControlAdd};
    EXPECT_EQ(asked, expected);
    ps->destroy(panel);
    const std::vector<std::string> faults = kit.endRun();
    // The one fault comes from the unknown kind. The three calls refused by the hook add none,
    // since the module did nothing wrong in them.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("unknown kind"), std::string::npos);
}

} // namespace
