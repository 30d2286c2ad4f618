// The panel script parser, the decoding of panel texts on both sides of build
// 1539, and the printed form of a panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/panels/toolkit.h"

namespace {

using host::PanelAction;

// One script holds all the forms, so it also checks the separators: a semicolon or a newline ends
// an action, and the empty stretches between them add none, which leaves 12.
TEST(PanelScript, ParsesEveryActionForm) {
    const std::vector<PanelAction> a = host::ParsePanelScript(
        "set #3 2; click \"N\"\nkey Enter;key q; key 17 ; key 0x20;\n\nset 0x8004 1, -2.5,3e1; "
        "set \"Eval :\" \"\\x03 say \\\"hi\\\"\"; accept; cancel; key \";\"; key Tab");
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(a[0].kind, PanelAction::Kind::Set);
    EXPECT_EQ(a[0].target, PanelAction::Target::Index);
    EXPECT_EQ(a[0].targetNumber, 3u);
    EXPECT_EQ(a[0].value, PanelAction::Value::Number);
    EXPECT_EQ(a[0].numbers[0], 2.0);
    EXPECT_EQ(a[1].kind, PanelAction::Kind::Click);
    EXPECT_EQ(a[1].targetLabel, "N");
    // Positions count from 1, so the click, at index 1 of the vector, is action 2. The error texts
    // below number actions the same way.
    EXPECT_EQ(a[1].position, 2);
    // A key may be a name, a character, or a decimal or hexadecimal code: Enter gives 13, q its
    // character code, 17 stays 17 and 0x20 gives 32. These are actions 2 to 5 of the vector.
    const uint16_t keys[] = {13, 'q', 17, 32};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[2 + i].key, keys[i]) << i;
    EXPECT_EQ(a[6].target, PanelAction::Target::Id);
    EXPECT_EQ(a[6].targetNumber, 0x8004u);
    // Three numbers separated by commas make a vector; blanks after a comma are accepted, and 3e1
    // reads as 30.
    EXPECT_EQ(a[6].value, PanelAction::Value::Vector);
    EXPECT_EQ(a[6].numbers[1], -2.5);
    EXPECT_EQ(a[6].numbers[2], 30.0);
    EXPECT_EQ(a[7].targetLabel, "Eval :");
    EXPECT_EQ(a[7].value, PanelAction::Value::Item);
    // The C++ literal doubles its backslashes, so the parser itself sees \x03 and \" and has to
    // turn them into one control byte and plain quotes.
    EXPECT_EQ(a[7].item, "\x03 say \"hi\"");
    EXPECT_EQ(a[8].kind, PanelAction::Kind::Accept);
    EXPECT_EQ(a[9].kind, PanelAction::Kind::Cancel);
    // The semicolon is quoted here, so it must be taken as the key and not as the end of the
    // action.
    EXPECT_EQ(a[10].key, ';');
    EXPECT_EQ(a[11].key, 9);
    // The stored text is the action's own source without the blank that followed the separator.
    EXPECT_EQ(a[11].text, "key Tab");
}

// Each case fails for one reason. The first also pins the prefix, with the action's position and
// source; the others give only the part of the message that matters.
TEST(PanelScript, ErrorsNameTheWordAtFault) {
    const struct {
        const char *script;
        const char *message;
    } cases[] = {
        {"accept; clack #1", "panel action 2 (clack #1): unknown action \"clack\""},
        {"set 3 2", "bad target \"3\""},
        {"set #x 2", "bad target \"#x\""},
        {"set #1", "missing value"},
        {"set #1 2,3", "bad value \"2,3\""},
        {"set #1 1,b,3", "bad number \"b\""},
        {"set #1 nan", "bad number \"nan\""},
        {"set #1 \"open", "unterminated quote \"open"},
        {"click #1 #2", "unexpected \"#2\" after the target"},
        {"key Ctrl", "bad key \"Ctrl\""},
        {"key 70000", "bad key \"70000\""},
        {"accept now", "unexpected \"now\" after accept"},
        {"set \"a\\q\" 1", "unknown escape \"\\q\""},
        {"notify 0x8003", "missing value"},
        {"notify 0x8003 1.5", "bad event code"},
        {"notify 0x8003 1,2,3", "bad event code"},
    };
    for (const auto &c : cases) {
        try {
            host::ParsePanelScript(c.script);
            // Reached only when the parser accepts the script, since a PanelScriptError jumps
            // straight to the handler.
            ADD_FAILURE() << c.script << " parsed";
        } catch (const host::PanelScriptError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.script << " -> " << e.what();
        }
    }
}

// The switch lies between builds 1539 and 1540: up to the first the bytes are read as code page
// 932, from the second on as UTF-8, and both give the same UTF-8 text.
TEST(PanelTexts, DecodeByBuildAndReplaceWhatDoesNotDecode) {
    const char sjis[] = "\x20\x91\x8A\x91\xCE\x83\x82\x81\x5B\x83\x74\x20"; // " 相対モーフ " in code page 932
    const char utf8[] = "\x20\xE7\x9B\xB8\xE5\xAF\xBE\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x95\x20";
    EXPECT_EQ(host::DecodePanelText(sjis, 1539), utf8);
    EXPECT_EQ(host::DecodePanelText(utf8, 1540), utf8);
    EXPECT_EQ(host::DecodePanelText("a\\b", 1000), "a\\b"); // a backslash, not a yen sign
    // A Shift-JIS text handed to a new host shows as what it is: not UTF-8.
    EXPECT_EQ(host::DecodePanelText("\x91\x8A" "a", 2000), "\xEF\xBF\xBD\xEF\xBF\xBD" "a");
    // C0 AF would be a two-byte spelling of the slash, which UTF-8 forbids. Each of the two bytes
    // gets its own replacement character.
    EXPECT_EQ(host::DecodePanelText("\xC0\xAF", 2000), "\xEF\xBF\xBD\xEF\xBF\xBD"); // overlong
    // 0x81 needs a second byte, and the string ends first. The x before it is kept, and the lone
    // byte becomes one replacement character.
    EXPECT_EQ(host::DecodePanelText("x\x81", 1000), "x\xEF\xBF\xBD");              // cut-off lead byte
    EXPECT_EQ(host::DecodePanelText(nullptr, 2000), "");
}

// One panel built with each text set, the way a command builds it on an old and
// a new host; the printed panels read the same, and the user's item texts match.
std::string BuildAndPrint(uint32_t build, const char *tab0, const char *tab1) {
    host::PanelToolkit kit;
    kit.setHostBuild(build);
    PanelServices *ps = kit.panelServices();
    Panel *panel = ps->create("Apply_Morphs", nullptr);
    // The toolkit reads this array while the panel exists, so it has to outlive the destroy below;
    // being local to the whole function, it does.
    const char *const tabs[] = {tab0, tab1, nullptr};
    PanelDescriptor d{};
    d.type = DESCRIPTOR_CHOICE;
    d.fields.choice.items = tabs;
    PanelControl *tab = ps->addControl(panel, CONTROL_TAB_CHOICE, &d, "");
    PanelValue v{};
    v.type = VALUE_INTEGER;
    v.v.integer = 25;
    tab->set(tab, CONTROL_Y, &v);
    PanelDescriptor area{};
    area.type = DESCRIPTOR_AREA;
    area.fields.area.width = 76;
    PanelControl *toggle = ps->addControl(panel, CONTROL_BOOL, &area, "Mark\x03(g:1)");
    toggle->draw(toggle, DRAW_GHOST);
    PanelDescriptor range{};
    range.type = DESCRIPTOR_RANGE;
    range.fields.range = {32, -200, 200};
    PanelControl *percent = ps->addControl(panel, CONTROL_PERCENT, &range, "");
    // The one PanelValue is reused for several controls, so its type must change together with the
    // union member that is filled.
    v.type = VALUE_FLOAT;
    v.v.number = 0.1;
    percent->set(percent, CONTROL_VALUE, &v);
    percent->set(percent, CONTROL_ACTIVATE, &v);
    PanelDescriptor info{};
    info.type = DESCRIPTOR_STRING;
    info.fields.string.width = 32;
    PanelControl *line = ps->addControl(panel, CONTROL_INFO, &info, "");
    v.type = VALUE_POINTER;
    v.v.text = "morph \"a\"";
    line->set(line, CONTROL_VALUE, &v);
    line->draw(line, DRAW_ERASE);
    PanelDescriptor distance{};
    distance.type = DESCRIPTOR_DISTANCE;
    ps->addControl(panel, CONTROL_FLOAT, &distance, "");

    std::string out;
    // The observer must be set before the open. It is called at the open and again at the close,
    // so the returned string holds both printed states.
    kit.setObserver([&out](const host::PanelRecord &r, host::PanelMoment m) { out += host::FormatPanel(r, m); });
    // The script is UTF-8 for both builds and leaves out the blanks around the item's text, yet
    // must still pick item 1. It therefore has to match the decoded items, not the module's raw
    // bytes.
    kit.setScript(host::ParsePanelScript("set #0 \"\xE7\x9B\xB8\xE5\xAF\xBE\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x95\""));
    EXPECT_NE(ps->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL), 0);
    EXPECT_TRUE(kit.scriptErrors().empty());
    ps->destroy(panel);
    EXPECT_TRUE(kit.endRun().empty());
    return out;
}

// The two runs differ just in the build number and the bytes of the tab names.
TEST(PanelPrinting, AShiftJisPanelAndItsUtf8TwinPrintTheSame) {
    const std::string old = BuildAndPrint(1539, "\x20\x90\xE2\x91\xCE\x83\x82\x81\x5B\x83\x74\x20",
                                          "\x20\x91\x8A\x91\xCE\x83\x82\x81\x5B\x83\x74\x20");
    const std::string fresh =
        BuildAndPrint(1540, "\x20\xE7\xB5\xB6\xE5\xAF\xBE\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x95\x20",
                      "\x20\xE7\x9B\xB8\xE5\xAF\xBE\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x95\x20");
    EXPECT_EQ(old, fresh);
    // Comparing the twins alone would pass if both were wrong in the same way, so the text is
    // spelled out too. The tab goes from 0 at the open to 1 at the close, the 25 set through
    // CONTROL_Y shows as "at 0,25", and the control byte in the label prints as \x03.
    EXPECT_EQ(fresh,
              "panel \"Apply_Morphs\" opened at 0,0 size 0x0\n"
              "  #0 TabChoiceControl \"\" = 0 \" 絶対モーフ \" at 0,25 horizontal shown\n"
              "      items: 0 \" 絶対モーフ \", 1 \" 相対モーフ \"\n"
              "  #1 BoolButtonControl \"Mark\\x03(g:1)\" = 0 at 0,0 size 76x0 ghosted\n"
              "  #2 PercentControl \"\" = 0.1 at 0,0 width 32 range -200..200 shown active\n"
              "  #3 InfoControl \"\" = \"morph \\\"a\\\"\" at 0,0 width 32 hidden\n"
              "  #4 FloatControl \"\" = 0 at 0,0 distance shown\n"
              "panel \"Apply_Morphs\" closed: accepted\n"
              "  #0 TabChoiceControl \"\" = 1 \" 相対モーフ \" at 0,25 horizontal shown\n"
              "      items: 0 \" 絶対モーフ \", 1 \" 相対モーフ \"\n"
              "  #1 BoolButtonControl \"Mark\\x03(g:1)\" = 0 at 0,0 size 76x0 ghosted\n"
              "  #2 PercentControl \"\" = 0.1 at 0,0 width 32 range -200..200 shown active\n"
              "  #3 InfoControl \"\" = \"morph \\\"a\\\"\" at 0,0 width 32 hidden\n"
              "  #4 FloatControl \"\" = 0 at 0,0 distance shown\n");
}

// Covers the form kind of panel, whose controls are known by id. The printed lines still carry an
// index, in the order of the entries.
TEST(PanelPrinting, FormPanelsShowIdsValuesAndState) {
    host::PanelToolkit kit;
    XPanelServices *xs = kit.xpanelServices();
    // The entry with id 0 ends the table, so a real control cannot use that id.
    const XPanelEntry controls[] = {{0x8002, "map", XTYPE_POP_CHOICE},
                                    {0x8004, "centre", XTYPE_DISTANCE3},
                                    {0x8006, "", XTYPE_BOOLEAN},
                                    {0, nullptr, nullptr}};
    XPanel *panel = xs->create(XPANEL_FORM, controls);
    const char *const maps[] = {"m1", "m2", nullptr};
    // A flat list of hint codes, each followed by its arguments, with pointers cast to the element
    // type. The label given for id 0 becomes the form's title. The enable hint ties 0x8004 to
    // 0x8006, whose value stays 0, so 0x8004 prints as disabled with the text "busy". The divider
    // prints after 0x8002 and takes no index.
    const XPanelHint hints[] = {XHINT_LABEL, 0, reinterpret_cast<XPanelHint>("Ruzera_Vazar"), 0,
                                XHINT_ITEMS, 0x8002, reinterpret_cast<XPanelHint>(maps), 0,
                                XHINT_HIDDEN, 0x8006,
                                XHINT_ENABLE, 0x8006, reinterpret_cast<XPanelHint>("busy"), 0, 0, 0x8004, 0,
                                XHINT_DIVIDER, 0x8002, 0,
                                0};
    xs->hint(panel, 0, hints);
    // The value is handed over by address. Items count from 0, so 1 selects "m2".
    const int32_t one = 1;
    xs->setValue(panel, 0x8002, &one);
    kit.setScript({});
    xs->post(panel);
    // Only the state at the open is printed. The hidden control 0x8006 is still listed, marked as
    // hidden.
    EXPECT_EQ(host::FormatPanel(kit.panelRecords().at(0), host::PanelMoment::Open),
              "form \"Ruzera_Vazar\" opened\n"
              "  #0 0x8002 iPopChoice \"map\" = 1 \"m2\" enabled\n"
              "      items: 0 \"m1\", 1 \"m2\"\n"
              "  ----\n"
              "  #1 0x8004 distance3 \"centre\" = 0,0,0 disabled \"busy\"\n"
              "  #2 0x8006 iBoolean \"\" = 0 hidden\n");
    xs->destroy(panel);
    EXPECT_TRUE(kit.endRun().empty());
}

} // namespace
