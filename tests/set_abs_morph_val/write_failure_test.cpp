// A value the host will not take: the command's core is called directly with
// the host's services, its mesh edit wrapped so that writes fail. The whole
// edit must be discarded, not kept half written.
#include <gtest/gtest.h>

#include "commands/value/set_abs_morph_val.h"
#include "frame/run.h"
#include "host/host.h"

namespace {

// Set afresh for each build before the run, because BeginWrappedEdit is handed no context and
// needs the host's own one to open the real edit.
CommandContext *hostContext = nullptr;
MeshEdit wrapped;
int writesTried = 0;

int FailingSetMapValue(void *, PointId, uint32_t, const char *, int, const float *)
{
    // Counted before failing, so the test can tell one refused write from a scan that carried on.
    ++writesTried;
    return 1;
}
int FailingSetSelectedMapValue(void *, PointId, void *, const float *)
{
    ++writesTried;
    return 1;
}
MeshEdit *BeginWrappedEdit(void *data, int pointBuffer, int polygonBuffer, int selectionCode)
{
    MeshEdit *edit = hostContext->beginEdit(data, pointBuffer, polygonBuffer, selectionCode);
    if (!edit)
        return nullptr;
    // A copy, so the host's own edit stays intact and the entries not replaced below still reach
    // the host. It has static storage because the command uses the returned pointer after this
    // function ends.
    wrapped = *edit;
    wrapped.setMapValue = FailingSetMapValue;
    wrapped.setSelectedMapValue = FailingSetSelectedMapValue;
    return &wrapped;
}

TEST(SetAbsMorphValWriteFailure, DiscardsTheEditOnEveryTier)
{
    // 997 and 1447 write by name, after the older and the fast scan; 2000 writes through the
    // selected map, so both failing functions get used.
    for (uint32_t build : {997u, 1447u, 2000u}) {
        SCOPED_TRACE(build);
        host::Host h;
        host::Object object;
        host::Layer layer;
        layer.number = 1;
        // With three selected points, a scan that ignored the failure would try three writes, not
        // one.
        layer.pointCount = 3;
        object.layers = {layer};
        object.positions = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        object.pointLayer = {0, 0, 0};
        object.addMap(MAP_TYPE_SPOT, "pose", 3);
        host::Object &scene = h.scene().addObject(object);
        h.state().foregroundLayers = {1};
        h.state().selectAll(scene);
        h.state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
        h.state().build = build;

        writesTried = 0;
        h.beginRun();
        hostContext = h.commandContext();
        CommandContext context = *hostContext;
        context.beginEdit = BeginWrappedEdit;
        BeginModuleRun(h.globalLookup());
        int result = RunSetAbsMorphVal(3, h.globalLookup(), &context, nullptr);
        EndModuleRun();
        h.finishRun();

        EXPECT_EQ(result, ACTIVATE_BAD_HOST);
        EXPECT_EQ(writesTried, 1); // the scan stops at the first failure
        EXPECT_EQ(h.record().faultText(), "");
        ASSERT_EQ(h.record().edits.size(), 1u);
        EXPECT_EQ(h.record().edits[0].endCode, EDIT_DISCARD);
        EXPECT_EQ(h.record().viewsTaken, h.record().viewsReleased);
        const host::VertexMap *pose = scene.findMap(MAP_TYPE_SPOT, "pose");
        ASSERT_NE(pose, nullptr);
        // The map began with no values, so three zeros mean nothing was kept.
        EXPECT_EQ(pose->present, std::vector<uint8_t>(3, 0));
    }
}

} // namespace
