// The control toolkit keeps the module's label and list pointers and reads
// them while the panel exists: changes show, and a module that releases them
// before destroying its panel makes the host read freed memory, which the
// sanitizer build reports. (The command suites run on that build too, so the
// difference panel's release of its name lists after destroy is checked there.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/loader.h"

namespace {

TEST(KeptLists, SnapshotsAndUserActionsReadTheModulesTextsAsTheyAreNow)
{
    host::PanelToolkit kit;
    kit.setHostBuild(2000);
    PanelServices *ps = kit.panelServices();
    Panel *panel = ps->create("Kept", nullptr);
    ASSERT_NE(panel, nullptr);
    const char *items[] = {"-- None --", "m1", nullptr, nullptr};
    char label[] = "A";
    PanelDescriptor choice{};
    choice.type = DESCRIPTOR_CHOICE;
    choice.fields.choice.items = items;
    ASSERT_NE(ps->addControl(panel, CONTROL_POPUP, &choice, label), nullptr);
    const char *lines[] = {"]>", nullptr};
    PanelDescriptor text{};
    text.type = DESCRIPTOR_TEXT;
    text.fields.text.lines = lines;
    ASSERT_NE(ps->addControl(panel, CONTROL_TEXT, &text, ""), nullptr);

    // Changed after the add: the panel shows what the module holds now, and
    // the user picks an item that did not exist when the control was added.
    items[1] = "m2";
    items[2] = "m3";
    label[0] = 'B';
    lines[0] = "->";
    kit.setScript(host::ParsePanelScript("set \"B\" \"m3\""));
    EXPECT_NE(ps->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL), 0);
    EXPECT_TRUE(kit.scriptErrors().empty()) << kit.scriptErrors().at(0);
    const host::PanelSnapshot &open = kit.panelRecords().at(0).atOpen;
    EXPECT_EQ(open.controls[0].label, "B");
    EXPECT_EQ(open.controls[0].items, (std::vector<std::string>{"-- None --", "m2", "m3"}));
    EXPECT_EQ(open.controls[1].text, "->");
    EXPECT_EQ(kit.panelRecords().at(0).atClose.controls[0].item, "m3");
    ps->destroy(panel);
    EXPECT_TRUE(kit.endRun().empty());
}

std::unique_ptr<host::LoadedModule> LoadListsModule()
{
    std::string error;
    auto module =
        host::LoadModule(host::ExecutableDirectory() + "panels_lists_module" + TEST_MODULE_SUFFIX, &error);
    if (!module)
        ADD_FAILURE() << error;
    return module;
}

TEST(KeptLists, AModuleReleasingItsListsAfterDestroyRunsClean)
{
    auto module = LoadListsModule();
    ASSERT_TRUE(module);
    host::Host h;
    EXPECT_EQ(h.run(*module, "ReleaseAfterDestroy"), 0);
    EXPECT_TRUE(h.record().faults.empty()) << h.record().faultText();
    ASSERT_EQ(h.panels().panelRecords().size(), 1u);
    const host::ControlRecord &popup = h.panels().panelRecords()[0].atClose.controls.at(0);
    EXPECT_EQ(popup.items, (std::vector<std::string>{"-- None --", "m1"}));
    EXPECT_EQ(h.panels().panelRecords()[0].atClose.controls.at(1).label, "I");
}

#if defined(__SANITIZE_ADDRESS__)
#define KEPT_LISTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEPT_LISTS_ASAN 1
#endif
#endif

// Each early release is read by the toolkit after it: at the snapshot the
// open takes, at the destroy's last look, at a draw.
TEST(KeptListsDeathTest, AModuleReleasingAListWhileThePanelExistsFailsUnderTheSanitizer)
{
#ifndef KEPT_LISTS_ASAN
    GTEST_SKIP() << "only the sanitizer build sees the freed memory being read";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char *command : {"ReleaseBeforeOpen", "ReleaseBeforeDestroy", "ReleaseLabelBeforeDraw"}) {
        SCOPED_TRACE(command);
        EXPECT_DEATH(
            {
                auto module = LoadListsModule();
                host::Host h;
                h.run(*module, command);
            },
            "heap-use-after-free");
    }
#endif
}

} // namespace
