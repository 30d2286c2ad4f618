// A script naming a control by a label the panel does not have is told the
// nearest label the panel does have.
#include <gtest/gtest.h>

#include <string>

#include "host/panels/toolkit.h"

namespace {

TEST(LabelHints, AMissingLabelSuggestsTheNearestOne) {
    host::PanelToolkit kit;
    kit.setHostBuild(2000);
    PanelServices *ps = kit.panelServices();
    Panel *panel = ps->create("Hints", nullptr);
    ASSERT_NE(panel, nullptr);
    PanelDescriptor button{};
    button.type = DESCRIPTOR_AREA;
    button.fields.area.width = 40;
    for (const char *label : {" Init", "Start Value", "Tall", "Tale"})
        ASSERT_NE(ps->addControl(panel, CONTROL_BUTTON, &button, label), nullptr);

    const struct {
        const char *label;
        const char *hint; // "" for none
    } cases[] = {
        {"Init", " (did you mean \" Init\"?)"},            // the leading blank left out
        {"start value", " (did you mean \"Start Value\"?)"}, // letter case
        {"Stat Valeu", " (did you mean \"Start Value\"?)"},  // two edits
        {"Tal", " (did you mean \"Tall\"?)"},                // the first of equals ("Tale")
        {"Cancel", ""},                                      // nothing near
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        kit.setScript(host::ParsePanelScript(std::string("click \"") + c.label + "\""));
        ps->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL);
        ASSERT_FALSE(kit.scriptErrors().empty());
        const std::string &error = kit.scriptErrors().back();
        const std::string tail = "no control labelled " + std::string("\"") + c.label + "\"" + c.hint;
        ASSERT_GE(error.size(), tail.size()) << error;
        EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
    }
    ps->destroy(panel);
    kit.endRun();
}

} // namespace
