// The difference panel when the toolkit fails it: no panel made, or the n-th
// control refused. Either ends the run quietly with the object unchanged, the
// panel destroyed and the name lists released (the host's leak check).
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "tests/support/harness.h"

namespace {

class DiffPanelFaults : public support::ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        useObject(support::ObjectBuilder()
                      .layer(1)
                      .points({{0, 0, 0}, {1, 1, 1}})
                      .morf("R0", {{0, {1, 0, 0}}})
                      .morf("R1", {{1, {0, 1, 0}}})
                      .spot("A0", {{0, {2, 2, 2}}})
                      .build());
        before = object();
    }

    // Runs with the plan set and checks that the run stopped at the panel.
    void ExpectStoppedAtThePanel(const char *command, const std::string &what)
    {
        SCOPED_TRACE(std::string(command) + ", " + what);
        modeller().panels().clearRecords();
        script("set #73 1; set #10 \"R0\"; set #12 \"R1\"; set #47 \"R1\"; accept");
        EXPECT_EQ(runCutShort(command), 0);
        EXPECT_TRUE(modeller().panels().panelRecords().empty()) << "a panel was opened";
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD}}));
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::SameObject(object(), before));
    }

    host::Object before;
};

TEST_F(DiffPanelFaults, APanelThatCannotBeCreatedEndsTheRun)
{
    for (const char *command : {"Dedud_Aviv", "Dedud_Aviv2"}) {
        faults().clear();
        faults().failPanelCreate = 1;
        ExpectStoppedAtThePanel(command, "panel create refused");
    }
}

// Every one of the panel's 77 controls in turn; the 78th add does not exist,
// so the panel then opens and the run writes.
TEST_F(DiffPanelFaults, AnyRefusedControlEndsTheRunWithThePanelDestroyed)
{
    for (int n = 1; n <= 77; ++n) {
        faults().clear();
        faults().failControlAdd = n;
        ExpectStoppedAtThePanel("Dedud_Aviv", "control add " + std::to_string(n) + " refused");
    }
    faults().clear();
    faults().failControlAdd = 78;
    modeller().panels().clearRecords();
    script("set #73 1; set #10 \"R0\"; set #12 \"R1\"; set #47 \"R1\"; accept");
    EXPECT_EQ(run("Dedud_Aviv"), 0);
    EXPECT_EQ(modeller().panels().panelRecords().size(), 1u);
    EXPECT_FALSE(support::SameContent(object(), before)) << "R1 should hold R1 - R0";
}

} // namespace
