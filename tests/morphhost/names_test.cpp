// morphhost's panel name tables against the panels the module builds: each
// named control is there with its kind and x, every control a user can act
// on has a name, and scripts with names become the controls they name.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/harness.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/names/names.h"
#include "tools/morphhost/names/resolve.h"

namespace {

using morphhost::CommandNames;
using morphhost::ControlName;

class NameTableTest : public support::ModuleTest {
protected:
    // The panel of `command` as it opens on an object that offers every
    // kind of morph map on every selected point (cancelled when `cancel`);
    // null when none opened.
    const host::PanelRecord *openPanel(const std::string &command, bool cancel = true) {
        useObject(support::ObjectBuilder()
                      .fileName("names.lwo") // the transforms need a current object they can find
                      .layer(1)
                      .points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
                      .mapEverywhere(MAP_TYPE_MORF, "m1", {1, 0, 0})
                      .mapEverywhere(MAP_TYPE_MORF, "m2", {0, 1, 0})
                      .mapEverywhere(MAP_TYPE_SPOT, "s1", {1, 1, 1})
                      .mapEverywhere(MAP_TYPE_SPOT, "s2", {2, 2, 2})
                      .build());
        state().setCurrentMorph(MAP_TYPE_MORF, "m1");
        script(cancel ? "cancel" : "");
        modeller().panels().clearRecords();
        run(command);
        const std::vector<host::PanelRecord> &panels = modeller().panels().panelRecords();
        return panels.empty() ? nullptr : &panels.front();
    }
};

const host::ControlRecord *ControlOf(const host::PanelSnapshot &panel, const ControlName &name, bool second) {
    for (const host::ControlRecord &control : panel.controls) {
        if (name.index < 0 ? control.id == name.id
                           : control.index == (second && name.altIndex >= 0 ? name.altIndex : name.index))
            return &control;
    }
    return nullptr;
}

// Kinds of controls a user acts on; a tab of one item is only a heading.
bool ActedOn(const host::ControlRecord &control) {
    if (control.kind == "TabChoiceControl") return control.items.size() > 1;
    for (const char *kind : {"PopupControl", "ButtonControl", "BoolButtonControl", "ChoiceControl", "SliderControl",
                             "FloatControl", "IntControl", "EditControl", "VectorControl"})
        if (control.kind == kind) return true;
    // Form panels: every control but groups, texts and the hidden ones.
    if (control.draw == host::DrawState::Hidden) return false;
    return control.id != 0 && control.kind != "iGroup" && control.kind != "sInfo";
}

TEST_F(NameTableTest, EveryTableMatchesThePanelTheModuleBuilds) {
    for (const CommandNames *table : morphhost::NameTables()) {
        SCOPED_TRACE(table->command);
        ASSERT_NE(module().find(table->command), nullptr) << "a table for a command the module does not register";
        std::set<std::string> names;
        for (const ControlName &name : table->controls) EXPECT_TRUE(names.insert(name.name).second) << name.name;
        EXPECT_GE(table->examples.size(), 2u);
        if (table->controls.empty()) {
            EXPECT_EQ(openPanel(table->command, false), nullptr) << "the command shows a panel: name its controls";
            continue;
        }
        const host::PanelRecord *panel = openPanel(table->command);
        ASSERT_NE(panel, nullptr) << "no panel opened";
        std::set<int> reached;
        for (const ControlName &name : table->controls) {
            for (bool second : {false, true}) {
                if (second && name.altIndex < 0) continue;
                const host::ControlRecord *control = ControlOf(panel->atOpen, name, second);
                ASSERT_NE(control, nullptr) << name.name;
                EXPECT_EQ(control->kind, name.kind) << name.name;
                if (name.x >= 0 && name.index >= 0) {
                    EXPECT_EQ(control->x, name.x) << name.name;
                }
                if (!name.words.empty() && !control->items.empty()) {
                    EXPECT_EQ(name.words.size(), control->items.size()) << name.name;
                }
                reached.insert(control->index);
            }
        }
        if (!table->switchName.empty()) {
            EXPECT_NE(morphhost::FindControlName(*table, table->switchName), nullptr);
        }
        for (const host::ControlRecord &control : panel->atOpen.controls) {
            if (!ActedOn(control)) continue;
            EXPECT_TRUE(reached.count(control.index))
                << "#" << control.index << " " << control.kind << " \"" << control.label << "\" has no name";
        }
    }
}

// Names become their controls; source rows follow the tab "mode" as the
// panel opened and as the script's own actions change it (a set, or the
// Space key that flips it), and value words become numbers.
TEST(NamedScriptTest, NamesFollowTheSwitchAsTheScriptChangesIt) {
    const CommandNames *table = morphhost::NamesOf("Dedud_Aviv");
    ASSERT_NE(table, nullptr);
    auto targets = [&](const std::string &script, int switchValue) {
        std::vector<std::string> out;
        for (const host::PanelAction &action : morphhost::ParseNamedScript(script, table, switchValue)) {
            std::string text = action.target == host::PanelAction::Target::Index
                                   ? "#" + std::to_string(action.targetNumber)
                                   : std::string();
            if (action.value == host::PanelAction::Value::Number) text += "=" + std::to_string(int(action.numbers[0]));
            if (action.value == host::PanelAction::Value::Item) text += "=" + action.item;
            if (action.kind == host::PanelAction::Kind::Key) text = "key";
            if (action.kind == host::PanelAction::Kind::Accept) text = "accept";
            out.push_back(text);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(targets("set base on; set src1 \"Tall\"; set dst1 \"S\"; accept", 0),
              (V{"#7=1", "#33=Tall", "#47=S", "accept"}));
    EXPECT_EQ(targets("set src1 \"A\"", 1), (V{"#10=A"}));
    EXPECT_EQ(targets("set mode relative; set src2 \"A\"; click fill-src2; key Space; click clear-src1", 0),
              (V{"#73=1", "#12=A", "#27", "key", "#34"}));
    EXPECT_EQ(targets("set #73 1; set src8 \"A\"; set #1 2; click \"N\"", 0), (V{"#73=1", "#24=A", "#1=2", ""}));
    EXPECT_EQ(targets("set base 1; set mode 0", 0), (V{"#7=1", "#73=0"}));
    // Vectors written with blanks after their commas reach the host's parser.
    const std::vector<host::PanelAction> scales =
        morphhost::ParseNamedScript("set scales 1, 2, -1e-1", morphhost::NamesOf("Scale_Morph"), 0);
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_EQ(scales[0].value, host::PanelAction::Value::Vector);
    EXPECT_EQ(scales[0].numbers[2], -0.1);
    // The actions keep their texts as written, for messages.
    EXPECT_EQ(morphhost::ParseNamedScript("set base on", table, 0).at(0).text, "set base on");
}

TEST(NamedScriptTest, UnknownNamesAndBadActionsNameTheActionAtFault) {
    const CommandNames *table = morphhost::NamesOf("Dedud_Aviv");
    struct Case {
        const char *script;
        const char *message;
    };
    const Case cases[] = {
        {"accept; set bsae on", "panel action 2 (set bsae on): no control named 'bsae' in Dedud_Aviv (did you mean 'base'?)"},
        {"click Src1", "(did you mean 'src1'?)"},
        {"set base", "panel action 1 (set base): missing value"},
        {"sett #1 2", "panel action 1 (sett #1 2): unknown action"},
        // A bare word that is not a value of the control says what it takes.
        {"set base maybe", "panel action 1 (set base maybe): 'maybe' is not a value of base: off | on (or 0 | 1)"},
        {"set src1 Tall", "'Tall' is not a number; an item is written in double quotes: set src1 \"Tall\""},
    };
    for (const Case &c : cases) {
        try {
            morphhost::ParseNamedScript(c.script, table, 0);
            ADD_FAILURE() << c.script << " was accepted";
        } catch (const morphhost::UsageError &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
