// The shared helpers that talk to the host, called directly with the
// replacement host's services inside a run.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "frame/lists.h"
#include "frame/modeller.h"
#include "frame/points.h"
#include "frame/run.h"
#include "host/host.h"
#include "tests/frame/edit_spy.h"
#include "tests/support/harness.h"

namespace {

// Layer 1: points 0-2, layer 2: points 3-4. 'MORF' maps "jaw", "brow",
// "smile"; 'SPOT' map "pose". "brow" holds a value on point 2 only,
// "smile" on point 4 only (background).
host::Object MakeObject()
{
    return support::ObjectBuilder()
        .fileName("/objects/face.lwo")
        .layer(1)
        .points({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}})
        .layer(2)
        .points({{1, 1, 1}, {1, 1, 1}})
        .morf("jaw")
        .morf("brow", {{2, {1, 1, 1}}})
        .morf("smile", {{4, {1, 1, 1}}})
        .mapEverywhere(MAP_TYPE_SPOT, "pose", {1, 1, 1})
        .build();
}

struct HostHelpersTest : ::testing::Test {
    host::Host h;
    host::Object *object = nullptr;
    HostServices services{};

    void SetUp() override
    {
        object = &h.scene().addObject(MakeObject());
        h.state().foregroundLayers = {1};
        h.state().currentObject = 0;
    }
    // Brackets the helpers' calls as an activation would.
    void Begin()
    {
        h.beginRun();
        BeginModuleRun(h.globalLookup());
        ASSERT_EQ(FetchHostServices(h.globalLookup(), &services), 0);
    }
    void Finish()
    {
        EndModuleRun();
        h.finishRun();
        EXPECT_EQ(h.record().faultText(), "");
    }
};

TEST_F(HostHelpersTest, ListMorphMapsPreselection)
{
    struct Case {
        uint32_t currentType;
        const char *current;
        const char *remembered;
        int expected;
    } cases[] = {
        {MAP_TYPE_MORF, "smile", "brow", 2}, // a current relative map wins
        {MAP_TYPE_MORF, "brow", "brow", 1},
        {MAP_TYPE_SPOT, "pose", "brow", 1},  // an absolute current map: the remembered name
        {MAP_TYPE_SPOT, "pose", nullptr, 0},
        {0, nullptr, "smile", 2},
        {0, nullptr, "gone", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current ? c.current : "(none)");
        if (c.current)
            h.state().setCurrentMorph(c.currentType, c.current);
        else
            h.state().clearCurrentMorph();
        Begin();
        int count = -1, index = -1;
        const char **list = ListMorphMaps(&services, c.remembered, &count, &index);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(index, c.expected);
        EXPECT_STREQ(list[0], "jaw");
        EXPECT_STREQ(list[1], "brow");
        EXPECT_STREQ(list[2], "smile");
        EXPECT_EQ(list[3], nullptr);
        FreeList(static_cast<void **>(static_cast<void *>(list)));
        Finish();
        EXPECT_TRUE(h.record().messages.empty());
    }
}

TEST_F(HostHelpersTest, ListMorphMapsFailures)
{
    // No relative map: a warning, null, the index untouched.
    h.scene().clear();
    host::Object bare = MakeObject();
    bare.maps.erase(bare.maps.begin(), bare.maps.begin() + 3);
    object = &h.scene().addObject(bare);
    Begin();
    int count = -1, index = 77;
    EXPECT_EQ(ListMorphMaps(&services, "jaw", &count, &index), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(index, 77);
    Finish();
    EXPECT_EQ(h.record().messageText(), "warning: Not found VMap\n");

    // Memory fails: the error "err".
    h.scene().clear();
    object = &h.scene().addObject(MakeObject());
    h.faults().failAllocation = 1;
    Begin();
    EXPECT_EQ(ListMorphMaps(&services, nullptr, &count, &index), nullptr);
    EXPECT_EQ(count, 0);
    Finish();
    EXPECT_EQ(h.record().messageText(), "error: err\n");
}

// Up to build 997 the collectors use the point scan with its records and
// pick the selected points from their flags; above it the fast scan, asked
// for the selected points only when they are wanted.
TEST_F(HostHelpersTest, CollectorsAndMapsOnPointsOnBothSidesOfTheScanGate)
{
    for (uint32_t build : {997u, 998u}) {
        SCOPED_TRACE(build);
        const bool older = build == 997u;
        PointId points[8] = {};

        h.state().selectNone();
        Begin();
        EditSpy spy(h.commandContext());
        MeshEdit *edit = spy.context.beginEdit(spy.context.data, 0, 0, EDIT_SELECT_LISTING);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(CollectSelectedPoints(edit, points, 8, build), 0);
        EXPECT_EQ(CollectAllPoints(edit, points, 8, build), 3); // the foreground layer only
        EXPECT_EQ(CollectAllPoints(edit, points, 2, build), 2); // never beyond the capacity
        edit->done(edit->state, EDIT_DISCARD, 0);
        Finish();
        if (older)
            EXPECT_EQ(spy.calls, (std::vector<std::string>{"begin 32769", "pointScan", "pointScan",
                                                           "pointScan", "done 4"}));
        else
            EXPECT_EQ(spy.calls, (std::vector<std::string>{"begin 32769", "fastPointScan selected",
                                                           "fastPointScan all", "fastPointScan all",
                                                           "done 4"}));

        h.state().selectPoints(*object, {2, 4});
        Begin();
        edit = h.commandContext()->beginEdit(h.commandContext()->data, 0, 0, EDIT_SELECT_LISTING);
        ASSERT_NE(edit, nullptr);
        int selected = CollectSelectedPoints(edit, points, 8, build);
        EXPECT_EQ(selected, 1); // point 4 is selected but in the background
        int all = CollectAllPoints(edit, points, 8, build);
        ASSERT_EQ(all, 3);
        // Of the 'MORF' maps only "brow" holds a value on a foreground point.
        const char *names[8] = {"-- None --"};
        int found = ListMapsOnPoints(services.sceneObjects, edit, points, all, names, MAP_TYPE_MORF,
                                     services.sceneObjects->mapCount(MAP_TYPE_MORF), 1);
        EXPECT_EQ(found, 1);
        EXPECT_STREQ(names[1], "brow");
        EXPECT_EQ(names[2], nullptr);
        edit->done(edit->state, EDIT_DISCARD, 0);
        Finish();
    }
}

TEST_F(HostHelpersTest, SwitchSelectionModeByMajorVersion)
{
    struct Case {
        uint32_t major;
        int mode;
        const char *command; // null: nothing is run
        std::size_t arguments;
        const char *volume;
    } cases[] = {
        {8, 0, "SEL_POINT", 4, "VOLUME"}, {8, 1, "SEL_POLYGON", 4, "VOLEXCL"}, {8, 2, nullptr, 0, ""},
        {9, 0, "POINT_MODE", 0, ""},      {9, 1, "POLY_MODE", 0, ""},         {15, 2, "EDGE_MODE", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "/" + std::to_string(c.mode));
        h.state().major = c.major;
        Begin();
        SwitchSelectionMode(h.globalLookup(), h.commandContext(), c.mode);
        Finish();
        const std::vector<host::CommandRecord> &commands = h.record().commands;
        if (!c.command) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].name, c.command);
        EXPECT_EQ(commands[0].selectionCode, EDIT_SELECT_USER);
        ASSERT_EQ(commands[0].arguments.size(), c.arguments);
        if (c.arguments) {
            EXPECT_EQ(commands[0].arguments[0].text, "CLEAR");
            EXPECT_EQ(commands[0].arguments[1].text, c.volume);
            EXPECT_EQ(commands[0].arguments[3].vector[2], 10000.0);
        }
    }
}

// The temporary map is created on the first foreground point with a zero
// value in one kept edit and removed in a second, which leaves the host with
// no current morph map and the object's maps as they were.
TEST_F(HostHelpersTest, ClearCurrentMorphLeavesNoTemporaryMap)
{
    h.state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
    const host::Object before = *object;
    Begin();
    EditSpy spy(h.commandContext());
    ClearCurrentMorph(&spy.context);
    Finish();
    EXPECT_EQ(spy.calls,
              (std::vector<std::string>{"begin 1", "fastPointScan all",
                                        "setMapValue SPOT _TEMP_UNSEL_MORPH_ 3", "done 0", "begin 1",
                                        "selectMapForRead SPOT _TEMP_UNSEL_MORPH_",
                                        "removeSelectedMap", "done 0"}));
    ASSERT_EQ(spy.values.size(), 1u);
    EXPECT_EQ(spy.values[0], (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(support::EditsWere(h.record(), {{EDIT_SELECT_USER, EDIT_KEEP},
                                                {EDIT_SELECT_USER, EDIT_KEEP}}));
    EXPECT_FALSE(h.state().hasCurrentMorph());
    EXPECT_TRUE(support::SameContent(*object, before));

    // A refused second edit stops it there: the temporary map stays behind.
    h.faults().refuseEdit = 2;
    Begin();
    ClearCurrentMorph(h.commandContext());
    Finish();
    ASSERT_EQ(h.record().edits.size(), 2u);
    EXPECT_TRUE(h.record().edits[1].refused);
    EXPECT_NE(object->findMap(MAP_TYPE_SPOT, "_TEMP_UNSEL_MORPH_"), nullptr);
}

// With no point in the foreground there is nothing to create the temporary
// map on: the first edit is discarded and no removal edit follows.
TEST_F(HostHelpersTest, ClearCurrentMorphWithAnEmptyForeground)
{
    h.state().foregroundLayers = {};
    const std::size_t mapsBefore = object->maps.size();
    Begin();
    ClearCurrentMorph(h.commandContext());
    Finish();
    const host::RunRecord &record = h.record();
    ASSERT_EQ(record.edits.size(), 1u);
    EXPECT_EQ(record.edits[0].endCode, EDIT_DISCARD);
    EXPECT_EQ(object->maps.size(), mapsBefore);

    // A refused first edit stops it at once.
    h.state().foregroundLayers = {1};
    h.faults().refuseAllEdits = true;
    Begin();
    ClearCurrentMorph(h.commandContext());
    Finish();
    ASSERT_EQ(h.record().edits.size(), 1u);
    EXPECT_TRUE(h.record().edits[0].refused);
}

// CurrentObjectIndex compares reference names for names that begin with
// byte 7, file names otherwise, and skips objects that have none.
const char *const FileNames[] = {nullptr, "/a.lwo", "/b.lwo", "/a.lwo"};
const char *const ReferenceNames[] = {"\x07Unnamed1", nullptr, "\x07Unnamed2", "\x07Unnamed3"};
const char *CurrentName = nullptr;

int FakeObjectCount() { return 4; }
const char *FakeFileName(int i) { return FileNames[i]; }
const char *FakeReferenceName(int i) { return ReferenceNames[i]; }
const char *FakeObjectName() { return CurrentName; }

TEST(CurrentObjectIndex, ByFileOrReferenceName)
{
    StateQueryService stateQuery{};
    stateQuery.object = FakeObjectName;
    SceneObjectsService sceneObjects{};
    sceneObjects.objectCount = FakeObjectCount;
    sceneObjects.fileName = FakeFileName;
    sceneObjects.referenceName = FakeReferenceName;
    struct Case {
        const char *name;
        int expected;
    } cases[] = {
        {"/a.lwo", 1}, // the first of two, past the object without a file name
        {"/b.lwo", 2},
        {"\x07Unnamed2", 2},
        {"\x07Unnamed1", 0},
        {"/c.lwo", -1},
        {"Unnamed1", -1}, // without byte 7 only file names are compared
        {nullptr, -1},
    };
    for (const Case &c : cases) {
        CurrentName = c.name;
        EXPECT_EQ(CurrentObjectIndex(&stateQuery, &sceneObjects), c.expected)
            << (c.name ? c.name : "(null)");
    }
}

} // namespace
