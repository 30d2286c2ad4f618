// The form-panel toolkit: values kept by the form, the hint list, enable
// rules and the change notification, answered by the scripted user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/panels/toolkit.h"

namespace {

// One change notification as the callback received it. The member seen holds only the first four
// bytes of the value, so it is meaningful for integer controls and is not checked for vectors.
struct Notice {
    uint32_t control, value;
    int event;
    int32_t seen; // value of the control when notified
};
// The callback has no user data parameter, so its results and the services it needs are globals.
// SetUp clears the one and sets the other for each fixture test.
std::vector<Notice> g_notices;
XPanelServices *g_xs = nullptr;

// Reads the control back during the notification to show what the form holds at that moment. If
// the form has no value for the control, seen stays 0.
void OnChange(XPanel *panel, uint32_t control, uint32_t value, int event) {
    const void *v = g_xs->getValue(panel, control);
    int32_t seen = 0;
    if (v) std::memcpy(&seen, v, sizeof seen);
    g_notices.push_back(Notice{control, value, event, seen});
}

// The ids skip 0x8008, so id and position part ways at the end: 0x8009 stands at index 7. Scripts
// may use either, "0x8003" for the id or "#2" for the position, while the records are indexed by
// position. The zero entry ends the list.
const XPanelEntry kControls[] = {
    {0x8001, "all", XTYPE_BOOLEAN},      {0x8002, "map", XTYPE_POP_CHOICE}, {0x8003, "preset", XTYPE_CHOICE},
    {0x8004, "centre", XTYPE_DISTANCE3}, {0x8005, "shape", XTYPE_BOOLEAN},  {0x8006, "", XTYPE_BOOLEAN},
    {0x8007, "scale", XTYPE_PERCENT},    {0x8009, "", XTYPE_PERCENT3},      {0, nullptr, nullptr}};
// Gives for each id the type in which the form keeps its value. Booleans and choices are kept as
// integers, which is why Int and SetInt work on them.
const XPanelEntry kData[] = {{0x8001, "", XTYPE_INTEGER},   {0x8002, "", XTYPE_INTEGER},   {0x8003, "", XTYPE_INTEGER},
                             {0x8004, "", XTYPE_DISTANCE3}, {0x8005, "", XTYPE_INTEGER},   {0x8006, "", XTYPE_INTEGER},
                             {0x8007, "", XTYPE_PERCENT},   {0x8009, "", XTYPE_PERCENT3},  {0, nullptr, nullptr}};
const char *const kMaps[] = {"morph1", "morph2", nullptr};
const char *const kPresets[] = {"last", "Pivot", "start", "zero", nullptr};
// Indexed by the value of the controlling control: at 0 the entry is 1 and the dependent control
// is enabled, at 1 the entry is 0 and it is disabled.
const int32_t kOffWhenOn[] = {1, 0};
const int32_t kPresetMap[] = {1, 0, 0, 1}; // one entry per preset item

// A hint list is one array of words that mixes codes, ids and pointers, so each pointer has to be
// turned into a hint word.
XPanelHint H(const void *p) { return reinterpret_cast<XPanelHint>(p); }

struct FormsTest : ::testing::Test {
    host::PanelToolkit kit;
    XPanelServices *xs = kit.xpanelServices();
    XPanel *panel = nullptr;

    void SetUp() override {
        g_xs = xs;
        g_notices.clear();
        kit.setHostBuild(2000);
        panel = xs->create(XPANEL_FORM, kControls);
        ASSERT_NE(panel, nullptr);
        xs->describe(panel, kData, nullptr, nullptr);
        // Each code is followed by its own words, and the list closes with a 0. An enable hint
        // names the controlling id, a message or 0, the map or 0, and then the ids it governs up
        // to a 0. The label hint for id 0 sets the title of the form.
        const XPanelHint hints[] = {
            XHINT_LABEL,   0,      H("Scale_Morph"), 0,                             //
            XHINT_HIDDEN,  0x8006,                                                  //
            XHINT_ENABLE,  0x8006, H("a morph is selected"), 0, 0, 0x8005, 0,       // no map: on while nonzero
            XHINT_ITEMS,   0x8002, H(kMaps), 0,                                     //
            XHINT_ITEMS,   0x8003, H(kPresets), 0,                                  //
            XHINT_DIVIDER, 0x8002, 0,                                               //
            XHINT_ENABLE,  0x8001, 0, 0, H(kOffWhenOn), 0x8002, 0,                  // map: on while map[v]
            XHINT_ENABLE,  0x8003, 0, 0, H(kPresetMap), 0x8007, 0,                  //
            XHINT_NOTIFY,  H(reinterpret_cast<void *>(&OnChange)),                  //
            0};
        xs->hint(panel, 0, hints);
    }
    // Posts the form with a new script. As with panels, the result is nonzero for accepted and 0
    // for cancelled.
    int Post(const std::string &script) {
        kit.setScript(host::ParsePanelScript(script));
        return xs->post(panel);
    }
    // The id has to be one the form knows: getValue returns nullptr for others, such as 0x9999,
    // and memcpy needs a real source.
    int32_t Int(uint32_t id) {
        int32_t v = 0;
        std::memcpy(&v, xs->getValue(panel, id), sizeof v);
        return v;
    }
    void SetInt(uint32_t id, int32_t v) { xs->setValue(panel, id, &v); }
};

TEST_F(FormsTest, ValuesAreKeptByTheFormAndReadBack) {
    const double centre[3] = {1.5, -2, 3};
    const double scale = 0.25;
    SetInt(0x8002, 1);
    xs->setValue(panel, 0x8004, centre);
    xs->setValue(panel, 0x8007, &scale);
    int context = 0;
    xs->setUserData(panel, 0, &context);

    EXPECT_EQ(Int(0x8002), 1);
    const double *c = static_cast<const double *>(xs->getValue(panel, 0x8004));
    EXPECT_EQ(c[0], 1.5);
    EXPECT_EQ(c[1], -2.0);
    EXPECT_EQ(c[2], 3.0);
    EXPECT_EQ(*static_cast<const double *>(xs->getValue(panel, 0x8007)), 0.25);
    EXPECT_EQ(xs->getValue(panel, 0x9999), nullptr);
    EXPECT_EQ(xs->getUserData(panel, 0), &context);
    EXPECT_TRUE(g_notices.empty()); // the plug-in's own sets notify nothing

    // Controls are named by id or by label, and choices by item text. "zero" is the fourth preset
    // and is stored as 3; "morph1" is the first map and is stored as 0.
    EXPECT_NE(Post("set 0x8004 4, 5, 6; set \"preset\" \"zero\"; set 0x8002 \"morph1\""), 0);
    // The pointer is fetched again after the post, so the test does not depend on the form keeping
    // the value in the same place.
    c = static_cast<const double *>(xs->getValue(panel, 0x8004));
    EXPECT_EQ(c[0], 4.0);
    EXPECT_EQ(c[2], 6.0);
    EXPECT_EQ(Int(0x8003), 3);
    EXPECT_EQ(Int(0x8002), 0);
    EXPECT_TRUE(kit.scriptErrors().empty());

    const host::PanelRecord &r = kit.panelRecords().at(0);
    EXPECT_EQ(r.title, "Scale_Morph");
    // atOpen keeps the -2 the plug-in had set, although the script has since changed that
    // component to 5.
    EXPECT_EQ(r.atOpen.controls[3].numbers[1], -2.0);
    EXPECT_EQ(r.atClose.controls[2].item, "zero");
    EXPECT_TRUE(r.atClose.controls[1].divider);
    EXPECT_EQ(Post("cancel"), 0);
    xs->destroy(panel);
    EXPECT_TRUE(kit.endRun().empty());
}

TEST_F(FormsTest, UserChangesNotifyWithEventTwoAfterTheValueIsStored) {
    EXPECT_NE(Post("click 0x8001; set #2 1"), 0);
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(g_notices[0].control, 0x8001u);
    // The value argument repeats the control's id and does not carry the new value, so a callback
    // has to read the form, as OnChange does.
    EXPECT_EQ(g_notices[0].value, 0x8001u);
    EXPECT_EQ(g_notices[0].event, XEVENT_VALUE_CHANGED);
    EXPECT_EQ(g_notices[0].seen, 1);
    EXPECT_EQ(g_notices[1].control, 0x8003u);
    EXPECT_EQ(g_notices[1].seen, 1);
    xs->destroy(panel);
    kit.endRun();
}

TEST_F(FormsTest, HiddenAndDisabledControlsRefuseTheUser) {
    // One refused or accepted action. The setup is either empty or four hex digits, '=' and a
    // decimal number, and it is cut up by position below.
    struct Case {
        const char *setup;  // values set by the plug-in: id value pairs
        const char *script; // one action
        const char *refusal; // empty: accepted
    };
    const Case cases[] = {
        {"", "set 0x8006 1", "is hidden"},
        {"", "set 0x8005 1", "is disabled (a morph is selected)"}, // 0x8006 is 0
        {"8006=1", "set 0x8005 1", ""},
        {"8001=1", "set 0x8002 1", "is disabled"},                  // map {1,0}: off while on
        {"8001=0", "set 0x8002 1", ""},
        {"8003=1", "set 0x8007 2", "is disabled"},                  // map entry 1 is 0
        {"8003=3", "set 0x8007 2", ""},
        {"8003=7", "set 0x8007 2", "is disabled"},                  // no item 7: out of the map's range
        {"8003=-1", "set 0x8007 2", "is disabled"},
        {"", "set 0x8003 \"nowhere\"", "no item \"nowhere\""},
        {"", "set 0x8004 1", "expects a vector"},
        {"", "key Enter", "form panels take no keys"},
        // Controls are named by their id in hex digits.
        {"", "set 0x9abc 1", "no control 0x9abc"},
        {"", "set 0x8005 1", "control 0x8005 (" XTYPE_BOOLEAN " \"shape\") is disabled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script + std::string(" after ") + c.setup);
        kit.clearRecords();
        g_notices.clear();
        // Puts back the three controls that steer the enable rules, so no case inherits a state.
        // At 0 they leave 0x8002 and 0x8007 enabled and 0x8005 disabled.
        SetInt(0x8001, 0);
        SetInt(0x8003, 0);
        SetInt(0x8006, 0);
        if (*c.setup) {
            // For "8003=-1" the first four characters give the id 0x8003, and the text from index
            // 5, after the '=', gives -1.
            const uint32_t id = static_cast<uint32_t>(std::stoul(std::string(c.setup, 4), nullptr, 16));
            SetInt(id, std::atoi(c.setup + 5));
        }
        // Refused or not, the script then runs out and the form is accepted, so the return value
        // does not tell the cases apart; the errors and notices do.
        EXPECT_NE(Post(c.script), 0);
        if (*c.refusal) {
            ASSERT_EQ(kit.scriptErrors().size(), 1u);
            EXPECT_NE(kit.scriptErrors()[0].find(c.refusal), std::string::npos) << kit.scriptErrors()[0];
            EXPECT_TRUE(g_notices.empty());
        } else {
            EXPECT_TRUE(kit.scriptErrors().empty());
            // Exactly one notice from the script's action, which shows again that the sets above
            // sent none.
            EXPECT_EQ(g_notices.size(), 1u);
        }
    }
    // The record of the last case. It had no setup, so 0x8006 is 0 and keeps 0x8005, at index 4,
    // disabled.
    const host::PanelRecord &r = kit.panelRecords().back();
    EXPECT_EQ(r.atOpen.controls[5].draw, host::DrawState::Hidden);
    EXPECT_FALSE(r.atOpen.controls[4].enabled);
    EXPECT_EQ(r.atOpen.controls[4].disabledMessage, "a morph is selected");
    xs->destroy(panel);
    kit.endRun();
}

TEST_F(FormsTest, PercentThreeIsThreeDoublesAndNotifyActionsSendOtherEvents) {
    const double factors[3] = {0.5, -1, 2.25};
    xs->setValue(panel, 0x8009, factors);
    SetInt(0x8003, 2);
    SetInt(0x8006, 0);
    // The toolkit's own events reach hidden and disabled controls and change no
    // value; the user's change of 0x8009 notifies with event 2 and its own id.
    EXPECT_NE(Post("notify 0x8003 7; notify 0x8006 0; notify 0x8005 2; set 0x8009 1,2,3"), 0);
    EXPECT_TRUE(kit.scriptErrors().empty());
    ASSERT_EQ(g_notices.size(), 4u);
    EXPECT_EQ(g_notices[0].control, 0x8003u);
    EXPECT_EQ(g_notices[0].value, 0x8003u);
    EXPECT_EQ(g_notices[0].event, 7);
    // The notify action left the value alone: the callback still sees the 2 set before the post.
    EXPECT_EQ(g_notices[0].seen, 2);
    EXPECT_EQ(g_notices[1].control, 0x8006u);
    EXPECT_EQ(g_notices[1].event, 0);
    EXPECT_EQ(g_notices[2].control, 0x8005u);
    EXPECT_EQ(g_notices[3].control, 0x8009u);
    EXPECT_EQ(g_notices[3].value, 0x8009u);
    EXPECT_EQ(g_notices[3].event, XEVENT_VALUE_CHANGED);
    const double *v = static_cast<const double *>(xs->getValue(panel, 0x8009));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 2.0);
    EXPECT_EQ(v[2], 3.0);
    // Index 7 is 0x8009. Its snapshot holds the factors set by the plug-in, not the 1, 2, 3 that
    // the script stored later.
    const host::ControlRecord &atOpen = kit.panelRecords().at(0).atOpen.controls.at(7);
    EXPECT_EQ(atOpen.value, host::ControlRecord::Value::Vector);
    EXPECT_EQ(atOpen.numbers[1], -1.0);
    EXPECT_EQ(atOpen.numbers[2], 2.25);
    xs->destroy(panel);
    EXPECT_TRUE(kit.endRun().empty());
}

TEST(FormNotify, AFormWithoutANotificationRefusesTheNotifyAction) {
    host::PanelToolkit kit;
    XPanelServices *xs = kit.xpanelServices();
    // This form gets no hints, so it has no callback to send the event to, and the action becomes
    // an error of the script.
    XPanel *panel = xs->create(XPANEL_FORM, kControls);
    ASSERT_NE(panel, nullptr);
    kit.setScript(host::ParsePanelScript("notify 0x8001 1"));
    xs->post(panel);
    ASSERT_EQ(kit.scriptErrors().size(), 1u);
    EXPECT_NE(kit.scriptErrors()[0].find("the form has no change notification"), std::string::npos);
    xs->destroy(panel);
    EXPECT_TRUE(kit.endRun().empty());
}

TEST(FormHints, AnUnknownCodeEndsTheListWithAFault) {
    host::PanelToolkit kit;
    XPanelServices *xs = kit.xpanelServices();
    XPanel *panel = xs->create(XPANEL_FORM, kControls);
    ASSERT_NE(panel, nullptr);
    // How many words follow an unknown code cannot be known, so reading cannot pick up again after
    // it. The label before it takes effect, and the one for 0x8002 is lost.
    const XPanelHint hints[] = {XHINT_LABEL, 0x8001, H("first"), 0, 0x3D999999, XHINT_LABEL, 0x8002, H("second"), 0, 0};
    xs->hint(panel, 0, hints);
    // The divider takes one id and then an end word of 0, but a second id stands in that place.
    // The hint is dropped whole, so not even 0x8003 gets its divider.
    const XPanelHint misshapen[] = {XHINT_DIVIDER, 0x8003, 0x8004, 0};
    xs->hint(panel, 0, misshapen);
    kit.setScript({});
    xs->post(panel);
    const host::PanelRecord &r = kit.panelRecords().at(0);
    EXPECT_EQ(r.atOpen.controls[0].label, "first");
    EXPECT_EQ(r.atOpen.controls[1].label, "map"); // after the unknown code: not read
    EXPECT_FALSE(r.atOpen.controls[2].divider);
    // A form never destroyed, and the two bad hint lists.
    const std::vector<std::string> faults = kit.endRun();
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_NE(faults[0].find("unknown hint code 0x3d999999"), std::string::npos);
    EXPECT_NE(faults[1].find("divider hint without its end word"), std::string::npos);
    // The title is empty because the one label read was for control 0x8001 and not for id 0.
    EXPECT_EQ(faults[2], "LWXPanel: panel \"\" was never destroyed");
}

} // namespace
