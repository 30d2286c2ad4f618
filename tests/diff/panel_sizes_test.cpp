// The difference panel's sizes as its descriptors give them to the toolkit:
// widths, heights, popup widths and tab orientations, control by control in
// creation order, for both commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/harness.h"

namespace {

// One run of consecutive controls of the same kind and descriptor.
struct Sized {
    int first, count;    // creation indices
    const char *kind;
    uint32_t descriptor; // DESCRIPTOR_*
    int width, height;   // area: width and height; choice: popup width or orientation
};

// The layout table of the panel, in the order the controls are created.
const Sized kLayout[] = {
    {0, 7, CONTROL_TEXT, DESCRIPTOR_TEXT, 0, 0},     // arrows
    {7, 1, CONTROL_BOOL, DESCRIPTOR_AREA, 165, 0},   // base-shape toggle
    {8, 2, CONTROL_BUTTON, DESCRIPTOR_AREA, 34, 0},  // the two " Init"
    {26, 7, CONTROL_BUTTON, DESCRIPTOR_AREA, 16, 0}, // relative "N"
    {61, 12, CONTROL_BUTTON, DESCRIPTOR_AREA, 16, 0}, // absolute and destination "N" pairs
    {73, 2, CONTROL_TAB_CHOICE, DESCRIPTOR_CHOICE, CHOICE_HORIZONTAL, 0}, // descriptor width 0
    {75, 2, CONTROL_BORDER, DESCRIPTOR_AREA, 205, 0}, // the two rules
};

// Rows of popup then "I": relative sources 8 rows from 10, absolute sources
// 7 from 33, destinations 7 from 47.
const int kRowStarts[][2] = {{10, 8}, {33, 7}, {47, 7}};

class DiffPanelSizes : public support::ModuleTest {};

void ExpectSized(const host::ControlRecord &c, const char *kind, uint32_t descriptor, int width, int height)
{
    SCOPED_TRACE("control #" + std::to_string(c.index) + " " + c.kind + " \"" + c.label + "\"");
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.descriptor, descriptor);
    EXPECT_FALSE(c.ranged);
    if (descriptor == DESCRIPTOR_AREA) {
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    } else if (descriptor == DESCRIPTOR_CHOICE && c.kind == CONTROL_POPUP) {
        EXPECT_EQ(c.popupWidth, width);
    } else if (descriptor == DESCRIPTOR_CHOICE) {
        EXPECT_EQ(c.orientation, width);
    }
}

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
        ASSERT_EQ(c.size(), 77u);
        EXPECT_EQ(records[0].atOpen.height, 220);
        std::vector<bool> checked(c.size(), false);
        for (const Sized &s : kLayout)
            for (int i = s.first; i < s.first + s.count; ++i) {
                ExpectSized(c[i], s.kind, s.descriptor, s.width, s.height);
                checked[i] = true;
            }
        for (const auto &rows : kRowStarts)
            for (int k = 0; k < rows[1]; ++k) {
                const int popup = rows[0] + 2 * k;
                ExpectSized(c[popup], CONTROL_POPUP, DESCRIPTOR_CHOICE, 165, 0);
                ExpectSized(c[popup + 1], CONTROL_BUTTON, DESCRIPTOR_AREA, 16, 0);
                EXPECT_EQ(c[popup + 1].label, "I");
                checked[popup] = checked[popup + 1] = true;
            }
        for (size_t i = 0; i < c.size(); ++i)
            EXPECT_TRUE(checked[i]) << "control #" << i << " is in no row of the layout table";
        EXPECT_EQ(c[8].label, " Init");
        EXPECT_EQ(c[9].label, " Init");
    }
}

} // namespace
