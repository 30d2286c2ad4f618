// SetAbsMorphVal end to end: the built module loaded through the host, run on
// a small two-layer object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

using host::MessageKind;

std::unique_ptr<host::LoadedModule> LoadOrFail()
{
    std::string error;
    std::unique_ptr<host::LoadedModule> module = host::LoadModule(host::DefaultModulePath(), &error);
    EXPECT_TRUE(module) << error;
    return module;
}

// Layer 1 (foreground): points 0-3; layer 2 (background): points 4-5.
// 'SPOT' "pose" holds values on points 0, 1, 2 and 4, not on 3; a second
// 'SPOT' map and a 'MORF' map hold values on every point.
host::Object MakeObject()
{
    host::Object object;
    object.fileName = "/objects/head.lwo";
    host::Layer front;
    front.number = 1;
    front.firstPoint = 0;
    front.pointCount = 4;
    host::Layer back;
    back.number = 2;
    back.firstPoint = 4;
    back.pointCount = 2;
    object.layers = {front, back};
    object.positions = {0.5f, 1.0f, -2.0f,  3.25f, 0.0f, 1.5f,  -1.0f, -1.0f, 4.0f,
                        7.0f, 8.0f, 9.0f,   0.1f, 0.2f, 0.3f,   5.5f, 6.5f, 7.5f};
    object.pointLayer = {0, 0, 0, 0, 1, 1};

    host::VertexMap &pose = object.addMap(MAP_TYPE_SPOT, "pose", 3);
    for (uint32_t p : {0u, 1u, 2u, 4u}) {
        pose.present[p] = 1;
        for (int c = 0; c < 3; ++c)
            pose.values[p * 3 + c] = 100.0f + static_cast<float>(p * 3 + c);
    }
    for (const char *name : {"other"}) {
        host::VertexMap &other = object.addMap(MAP_TYPE_SPOT, name, 3);
        other.present.assign(object.pointCount(), 1);
        for (std::size_t i = 0; i < other.values.size(); ++i)
            other.values[i] = -50.0f - static_cast<float>(i);
    }
    host::VertexMap &delta = object.addMap(MAP_TYPE_MORF, "pose", 3); // same name, other type
    delta.present.assign(object.pointCount(), 1);
    for (std::size_t i = 0; i < delta.values.size(); ++i)
        delta.values[i] = 0.25f * static_cast<float>(i);
    return object;
}

struct SetAbsMorphValTest : ::testing::Test {
    std::unique_ptr<host::LoadedModule> module = LoadOrFail();
    host::Host h;
    host::Object *object = nullptr;
    host::Object before;

    void SetUp() override
    {
        ASSERT_TRUE(module);
        before = MakeObject();
        object = &h.scene().addObject(before);
        h.state().foregroundLayers = {1};
        h.state().currentObject = 0;
        h.state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
        h.state().selectPoints(*object, {0, 3, 4}); // 4 lies in the background layer
    }

    int Run()
    {
        int result = h.run(*module, "SetAbsMorphVal");
        EXPECT_EQ(h.record().faultText(), "");
        return result;
    }

    void ExpectUnchanged()
    {
        ASSERT_EQ(object->maps.size(), before.maps.size());
        for (std::size_t m = 0; m < before.maps.size(); ++m) {
            EXPECT_EQ(object->maps[m].values, before.maps[m].values) << before.maps[m].name;
            EXPECT_EQ(object->maps[m].present, before.maps[m].present) << before.maps[m].name;
        }
        EXPECT_EQ(object->positions, before.positions);
    }
};

// Each tier of host builds takes its own road through the edit; all must
// leave the selected foreground points' values at their base positions.
TEST_F(SetAbsMorphValTest, SelectedPointsTakeTheirBasePositionsOnEveryBuildTier)
{
    for (uint32_t build : {900u, 997u, 998u, 1447u, 1448u, 2000u}) {
        SCOPED_TRACE(build);
        h.scene().clear();
        object = &h.scene().addObject(before);
        h.state().build = build;
        ASSERT_EQ(Run(), ACTIVATE_OK);

        const host::VertexMap *pose = object->findMap(MAP_TYPE_SPOT, "pose");
        ASSERT_NE(pose, nullptr);
        for (uint32_t p = 0; p < object->pointCount(); ++p) {
            bool reset = p == 0 || p == 3; // selected and in the foreground
            EXPECT_EQ(pose->present[p], reset ? 1 : before.maps[0].present[p]) << p;
            for (int c = 0; c < 3; ++c) {
                float expected = reset ? object->positions[p * 3 + c] : before.maps[0].values[p * 3 + c];
                EXPECT_EQ(pose->values[p * 3 + c], expected) << p << "," << c;
            }
        }
        // Other maps, the 'MORF' map of the same name and the points stay as they were.
        EXPECT_EQ(object->maps[1].values, before.maps[1].values);
        EXPECT_EQ(object->maps[2].values, before.maps[2].values);
        EXPECT_EQ(object->positions, before.positions);

        const host::RunRecord &record = h.record();
        EXPECT_TRUE(record.messages.empty()) << record.messageText();
        EXPECT_TRUE(record.commands.empty()); // already in point mode
        ASSERT_EQ(record.edits.size(), 1u);
        EXPECT_EQ(record.edits[0].selectionCode, EDIT_SELECT_USER);
        EXPECT_EQ(record.edits[0].endCode, EDIT_KEEP);
        EXPECT_EQ(record.valuesWritten, 2u);
        EXPECT_EQ(record.viewsTaken, record.viewsReleased);
        EXPECT_TRUE(record.undo.empty());
        EXPECT_EQ(record.allocations, 0u); // the command allocates nothing
    }
}

TEST_F(SetAbsMorphValTest, WithoutACurrentAbsoluteMorphOnlyWarns)
{
    struct Case {
        uint32_t type;
        const char *name;
    } cases[] = {{MAP_TYPE_MORF, "pose"}, {0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.type)
            h.state().setCurrentMorph(c.type, c.name);
        else
            h.state().clearCurrentMorph();
        h.state().selectionMode = 1; // polygon mode: still no switch
        ASSERT_EQ(Run(), ACTIVATE_OK);
        const host::RunRecord &record = h.record();
        EXPECT_EQ(record.messageText(), "warning: need sel AbsMorph\n");
        ASSERT_EQ(record.messages.size(), 1u);
        EXPECT_FALSE(record.messages[0].hasSecond);
        EXPECT_TRUE(record.commands.empty());
        EXPECT_TRUE(record.edits.empty());
        ExpectUnchanged();
    }
}

TEST_F(SetAbsMorphValTest, OutsidePointModeSwitchesBeforeTheEdit)
{
    for (uint32_t major : {8u, 9u}) {
        SCOPED_TRACE(major);
        h.state().major = major;
        h.state().selectionMode = 1;
        ASSERT_EQ(Run(), ACTIVATE_OK);
        const host::RunRecord &record = h.record();
        ASSERT_EQ(record.commands.size(), 1u);
        const host::CommandRecord &command = record.commands[0];
        EXPECT_EQ(command.selectionCode, EDIT_SELECT_USER);
        if (major == 9) {
            EXPECT_EQ(command.name, "POINT_MODE");
            EXPECT_TRUE(command.arguments.empty());
        } else {
            EXPECT_EQ(command.name, "SEL_POINT");
            ASSERT_EQ(command.arguments.size(), 4u);
            EXPECT_EQ(command.arguments[0].type, static_cast<uint32_t>(ARGUMENT_STRING));
            EXPECT_EQ(command.arguments[0].text, "CLEAR");
            EXPECT_EQ(command.arguments[1].type, static_cast<uint32_t>(ARGUMENT_STRING));
            EXPECT_EQ(command.arguments[1].text, "VOLUME");
            for (int a = 2; a < 4; ++a) {
                EXPECT_EQ(command.arguments[a].type, static_cast<uint32_t>(ARGUMENT_VECTOR));
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(command.arguments[a].vector[c], 10000.0);
            }
        }
        ASSERT_EQ(record.edits.size(), 1u);
        EXPECT_LT(command.order, record.edits[0].beginOrder);
        EXPECT_EQ(record.valuesWritten, 2u);
    }
}

TEST_F(SetAbsMorphValTest, NoMeshViewIsAnIrregularObject)
{
    h.faults().refuseMeshView = true;
    ASSERT_EQ(Run(), ACTIVATE_OK);
    const host::RunRecord &record = h.record();
    EXPECT_EQ(record.messageText(), "error: Irregular Object\n");
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_FALSE(record.messages[0].hasSecond);
    EXPECT_TRUE(record.edits.empty());
    ExpectUnchanged();
}

TEST_F(SetAbsMorphValTest, MissingServiceOrRefusedEditGivesTwoSilently)
{
    for (const char *service : {SERVICE_MESSAGES, SERVICE_STATE_QUERY, SERVICE_SCENE_OBJECTS}) {
        SCOPED_TRACE(service);
        h.faults().clear();
        h.faults().withhold(service);
        EXPECT_EQ(Run(), ACTIVATE_BAD_HOST);
        EXPECT_TRUE(h.record().messages.empty());
        EXPECT_TRUE(h.record().edits.empty());
        EXPECT_TRUE(h.record().commands.empty());
        // All three are asked for, whichever is missing.
        EXPECT_TRUE(h.record().lookedUp(SERVICE_SCENE_OBJECTS));
    }
    h.faults().clear();
    h.faults().refuseAllEdits = true;
    EXPECT_EQ(Run(), ACTIVATE_BAD_HOST);
    const host::RunRecord &record = h.record();
    EXPECT_TRUE(record.messages.empty());
    ASSERT_EQ(record.edits.size(), 1u);
    EXPECT_TRUE(record.edits[0].refused);
    EXPECT_EQ(record.viewsTaken, 1);
    EXPECT_EQ(record.viewsReleased, 1);
    ExpectUnchanged();
}

TEST_F(SetAbsMorphValTest, NothingSelectedBeginsAndEndsTheEditOnly)
{
    h.state().selectNone();
    for (uint32_t build : {997u, 1447u, 2000u}) {
        SCOPED_TRACE(build);
        h.state().build = build;
        ASSERT_EQ(Run(), ACTIVATE_OK);
        const host::RunRecord &record = h.record();
        EXPECT_TRUE(record.messages.empty());
        ASSERT_EQ(record.edits.size(), 1u);
        EXPECT_EQ(record.edits[0].endCount, 1);
        EXPECT_EQ(record.edits[0].endCode, EDIT_KEEP);
        EXPECT_EQ(record.valuesWritten, 0u);
        ExpectUnchanged();
    }
}

// The interface version and the server data are not read.
TEST_F(SetAbsMorphValTest, AnyInterfaceVersionBehavesTheSame)
{
    const host::ServerInfo *server = module->find("SetAbsMorphVal");
    ASSERT_NE(server, nullptr);
    for (int version : {0, -1, 99}) {
        h.scene().clear();
        object = &h.scene().addObject(before);
        h.beginRun();
        int result = server->activate(version, h.globalLookup(), h.commandContext(),
                                      reinterpret_cast<void *>(static_cast<uintptr_t>(0x1234)));
        h.finishRun();
        EXPECT_EQ(result, ACTIVATE_OK) << version;
        EXPECT_EQ(h.record().faultText(), "");
        const host::VertexMap *pose = object->findMap(MAP_TYPE_SPOT, "pose");
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(pose->values[9], object->positions[9]) << version; // point 3, x
    }
}

} // namespace
