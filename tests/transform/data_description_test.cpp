// The transform panels' data descriptions, which the host's form toolkit
// does not show: the module's core runs each panel against a form service of
// the test's own that keeps the rows it is given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/transform/rotate_morph.h"
#include "commands/transform/scale_morph.h"
#include "commands/transform/transform_texts.h"

namespace {

// Runs the two transform panels against stub services and compares the rows they describe.
// DescribedBy hands a panel the Lookup function, through which it finds FormService; the panel's
// call of Describe then copies its rows into `described`, and DescribedBy returns them. Post
// reports a cancel, so a run needs no user. The stubs share file-level state, so runs must follow
// one another, and their order in the test matters because a change of label set outlives the run
// that caused it.
struct Row {
    uint64_t id;
    std::string name;
    std::string type;
};

// At file level because the stubs are plain function pointers and have no test object to write to.
std::vector<Row> described;
// Three doubles, so that a caller reading a three-part value through GetValue stays inside the
// array.
double zeros[3] = {0, 0, 0};
// Just its address is used, as a non-null panel handle.
int panelHandle = 0;

XPanel *Create(int, const XPanelEntry *) { return reinterpret_cast<XPanel *>(&panelHandle); }
void Destroy(XPanel *) {}
void Describe(XPanel *, const XPanelEntry *data, void *, void *)
{
    described.clear();
    // The list ends at an entry whose id, label and type are all zero or null. An empty label is
    // still a non-null pointer, so an unnamed row is kept; rows before the end need both pointers,
    // as they become strings.
    for (const XPanelEntry *e = data; e->id || e->label || e->type; ++e)
        described.push_back({e->id, e->label, e->type});
}
void Hint(XPanel *, uint32_t, const XPanelHint *) {}
void SetUserData(XPanel *, uint32_t, void *) {}
void *GetUserData(XPanel *, uint32_t) { return nullptr; }
void SetValue(XPanel *, uint32_t, const void *) {}
void *GetValue(XPanel *, uint32_t) { return zeros; }
int Post(XPanel *) { return 0; } // cancelled: nothing is stored

// Filled by position, so the order must follow the fields of XPanelServices. It is not const
// because Lookup returns it as a plain void pointer.
XPanelServices FormService = {Create, Destroy, Describe, Hint, SetUserData, GetUserData, SetValue, GetValue, Post};

void *Lookup(const char *name, int) { return std::strcmp(name, SERVICE_XPANELS) == 0 ? &FormService : nullptr; }

std::vector<Row> DescribedBy(int (*panel)(GlobalLookupFunc, TransformContext *), uint32_t build)
{
    const char *names[] = {"m", nullptr};
    uint32_t types[] = {MAP_TYPE_MORF};
    TransformContext context;
    // Fields not set below reach the panel as zero.
    std::memset(&context, 0, sizeof context);
    context.mapNames = names;
    context.mapTypes = types;
    // The single map is a relative one, so both counts are 1.
    context.mapCount = context.relativeCount = 1;
    context.hostBuild = build;
    // Without this, a panel that never called Describe would return the rows of the run before.
    described.clear();
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(panel(Lookup, &context), 0);
    return described;
}

std::vector<std::string> Names(const std::vector<Row> &rows)
{
    std::vector<std::string> names;
    for (const Row &row : rows)
        names.push_back(row.name);
    return names;
}

// Both commands' cases in one test, in build order: the switch to UTF-8 lasts
// for the rest of the load (here, of this program).
TEST(TransformDataDescription, RowNamesAndTypesByLabelSet)
{
    // In the order the panel hands its rows over, which is not numeric: 0x8003 follows 0x8009.
    const std::vector<uint64_t> scaleIds = {0x8001, 0x8002, 0x8007, 0x8008, 0x8009, 0x8003, 0x8004, 0x8005, 0x8006};
    const std::vector<std::string> scaleTypes = {"integer", "integer", "integer", "percent", "percent3",
                                                 "integer", "distance3", "integer", "integer"};
    std::vector<Row> rows = DescribedBy(ScaleMorphPanel, 1539);
    // Must stop the test on a mismatch, since the loop indexes the expected lists by the number of
    // rows received.
    ASSERT_EQ(rows.size(), scaleIds.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, scaleIds[i]);
        EXPECT_EQ(rows[i].type, scaleTypes[i]);
    }
    EXPECT_EQ(Names(rows), std::vector<std::string>(9, "")); // no names up to 1539
    // Rows 4 and 8 (0x8009 and 0x8006) stay unnamed on the newer build too.
    EXPECT_EQ(Names(DescribedBy(ScaleMorphPanel, 1540)),
              (std::vector<std::string>{TextTransformApplyToAll.utf8, TextTransformMorphMap.utf8,
                                        TextTransformPerAxis.utf8, TextTransformScale.utf8, "",
                                        TextTransformInputAssist.utf8, TextTransformCentre.utf8,
                                        TextTransformScaleShape.utf8, ""}));
    // Row 1 is 0x8002, whose name was empty in the first run on this same build.
    EXPECT_EQ(Names(DescribedBy(ScaleMorphPanel, 1539))[1], TextTransformMorphMap.utf8); // the switch lasts

    const std::vector<std::string> rotateTypes = {"integer", "integer", "float", "integer",
                                                  "integer", "distance3", "integer", "integer"};
    rows = DescribedBy(RotateMorphPanel, 1539);
    ASSERT_EQ(rows.size(), rotateTypes.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].type, rotateTypes[i]);
    // Expected in Shift-JIS although the scale panel has already switched: its switch does not
    // carry over to this panel.
    EXPECT_EQ(Names(rows), (std::vector<std::string>{TextTransformApplyToAll.shiftJis, TextTransformMorphMap.shiftJis,
                                                     TextTransformAngle.shiftJis, TextTransformRotationAxis.shiftJis,
                                                     TextTransformInputAssist.shiftJis, TextTransformCentre.shiftJis,
                                                     TextTransformRotateShape.shiftJis, ""}));
    EXPECT_EQ(Names(DescribedBy(RotateMorphPanel, 1540))[2], TextTransformAngle.utf8);
}

} // namespace
