// Dedud_Aviv and Dedud_Aviv2 when the host refuses a difference value: the
// destinations would be left half written, so the write edit is discarded
// whole, the current morph is not cleared, the undo group is still closed and
// the run gives 2 instead of claiming success.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/diff_panel.h"
#include "tests/support/harness.h"
#include "tests/support/panel_checks.h"

namespace {

using namespace support::diff_panel;
using support::Set;

// Two relative sources into two destinations: R1 - R0 into D0, R2 - R1 into D1.
host::Object MakeObject()
{
    return support::ObjectBuilder()
        .layer(1)
        .points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
        .morf("R0", {{0, {0.5f, 0, 0}}, {1, {1, 1, 1}}})
        .morf("R1", {{0, {1, 0.25f, 0}}, {2, {2, 2, 2}}})
        .morf("R2", {{1, {3, 0, -1}}})
        .morf("D0", {{2, {5, 5, 5}}})
        .morf("D1")
        .build();
}

class DiffRefusedWrite : public support::ModuleTest {};

TEST_F(DiffRefusedWrite, DiscardsTheEditAndGivesTwo)
{
    const std::string chain = "set #73 1; " + Set(RelativePopup(0), "R0") + Set(RelativePopup(1), "R1") +
                              Set(RelativePopup(2), "R2") + Set(DestinationPopup(0), "D0") +
                              Set(DestinationPopup(1), "D1") + "accept";
    for (const char *command : {"Dedud_Aviv", "Dedud_Aviv2"}) {
        for (uint32_t build : {1447u, 1448u}) {
            for (int refused : {1, 4}) { // the first value, and one of a later point
                SCOPED_TRACE(std::string(command) + ", build " + std::to_string(build) + ", write " +
                             std::to_string(refused));
                const host::Object before = useObject(MakeObject());
                state().build = build;
                state().setCurrentMorph(MAP_TYPE_MORF, "R0");
                faults().clear();
                faults().refuseMapWrite = refused;
                panels().clearRecords();
                script(chain);
                EXPECT_EQ(runCutShort(command), ACTIVATE_BAD_HOST);
                // The listing edit and the write edit, both discarded: the
                // current morph is not cleared through a temporary map.
                EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD},
                                                          {EDIT_SELECT_USER, EDIT_DISCARD}}));
                EXPECT_EQ(record().edits[1].roads.refusedWrites, 1u);
                EXPECT_EQ(record().undo.size(), build > 1447 ? 2u : 0u);
                EXPECT_TRUE(state().hasCurrentMorph());
                EXPECT_TRUE(support::NoMessages(record()));
                EXPECT_TRUE(support::SameObject(object(), before));
            }
        }
    }
}

} // namespace
