// The difference panel's sizes as its descriptors give them to the toolkit:
// widths, heights, popup widths and tab orientations, control by control in
// creation order, for both commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/diff_panel.h"
#include "tests/support/harness.h"
#include "tests/support/panel_checks.h"

namespace {

using namespace support::diff_panel;

// One run of consecutive controls of the same kind and descriptor.
struct Sized {
    int first, count;    // creation indices
    const char *kind;
    uint32_t descriptor; // DESCRIPTOR_*
    int width, height;   // area: width and height; choice: popup width or orientation
};

// The layout table of the panel, in the order the controls are created.
const Sized kLayout[] = {
    {Arrow(0), 7, CONTROL_TEXT, DESCRIPTOR_TEXT, 0, 0},
    {BaseShapeToggle, 1, CONTROL_BOOL, DESCRIPTOR_AREA, 165, 0},
    {InitSources, 2, CONTROL_BUTTON, DESCRIPTOR_AREA, 34, 0},       // the two " Init"
    {RelativeFill(0), 7, CONTROL_BUTTON, DESCRIPTOR_AREA, 16, 0},   // relative "N"
    {AbsoluteFill(0), 12, CONTROL_BUTTON, DESCRIPTOR_AREA, 16, 0},  // absolute and destination "N" pairs
    {SourceTab, 2, CONTROL_TAB_CHOICE, DESCRIPTOR_CHOICE, CHOICE_HORIZONTAL, 0}, // descriptor width 0
    {SourceRule, 2, CONTROL_BORDER, DESCRIPTOR_AREA, 205, 0},       // the two rules
};

// Rows of popup then "I": relative sources 8 rows, absolute sources 7,
// destinations 7.
const int kRowStarts[][2] = {{RelativePopup(0), 8}, {AbsolutePopup(0), 7}, {DestinationPopup(0), 7}};

class DiffPanelSizes : public support::ModuleTest {};

TEST_F(DiffPanelSizes, EveryControlHasTheWidthOfTheLayoutTable)
{
    useObject(support::ObjectBuilder().layer(1).point(0, 0, 0).morf("R0", {{0, {1, 0, 0}}}).build());
    for (const char *command : {"Dedud_Aviv", "Dedud_Aviv2"}) {
        SCOPED_TRACE(command);
        modeller().panels().clearRecords();
        script("cancel");
        EXPECT_EQ(run(command), 0);
        const auto &records = modeller().panels().panelRecords();
        ASSERT_EQ(records.size(), 1u);
        const std::vector<host::ControlRecord> &c = records[0].atOpen.controls;
        ASSERT_EQ(c.size(), static_cast<size_t>(ControlCount));
        EXPECT_EQ(records[0].atOpen.height, 220);
        std::vector<bool> checked(c.size(), false);
        for (const Sized &s : kLayout)
            for (int i = s.first; i < s.first + s.count; ++i) {
                EXPECT_TRUE(support::SizedAs(c[i], s.kind, s.descriptor, s.width, s.height));
                checked[i] = true;
            }
        for (const auto &rows : kRowStarts)
            for (int k = 0; k < rows[1]; ++k) {
                const int popup = rows[0] + 2 * k;
                EXPECT_TRUE(support::SizedAs(c[popup], CONTROL_POPUP, DESCRIPTOR_CHOICE, 165));
                EXPECT_TRUE(support::SizedAs(c[popup + 1], CONTROL_BUTTON, DESCRIPTOR_AREA, 16));
                EXPECT_EQ(c[popup + 1].label, "I");
                checked[popup] = checked[popup + 1] = true;
            }
        for (size_t i = 0; i < c.size(); ++i)
            EXPECT_TRUE(checked[i]) << "control #" << i << " is in no row of the layout table";
        EXPECT_EQ(c[InitSources].label, " Init");
        EXPECT_EQ(c[InitDestinations].label, " Init");
    }
}

} // namespace
