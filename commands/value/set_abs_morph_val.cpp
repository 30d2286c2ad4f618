// SetAbsMorphVal: for every selected point of the foreground layers, the
// point's value in the current 'SPOT' map becomes its base position.
#include "commands/value/set_abs_morph_val.h"

#include "frame/host_services.h"
#include "frame/modeller.h"
#include "frame/settings.h"

namespace {

// What the scan callbacks need; alive for one run.
struct AbsMorphRun {
    MeshView *view;
    MeshEdit *edit;
    const char *mapName; // the host's current 'SPOT' map
    bool mapSelected;    // builds above 1447: the map is selected for writing
};

// Sets one point's value in the run's map to its base position. The write's
// effect is what counts: the interface gives it no result to read.
int SetToBasePosition(AbsMorphRun *run, PointId point)
{
    float base[MORPH_DIMENSION];
    run->view->basePosition(run->view, point, base);
    if (run->mapSelected)
        run->edit->setSelectedMapValue(run->edit->state, point, nullptr, base);
    else
        run->edit->setMapValue(run->edit->state, point, MAP_TYPE_SPOT, run->mapName, MORPH_DIMENSION, base);
    return SCAN_CONTINUE;
}

// Builds up to 997: every point comes with its record; only selected ones are set.
int SetFromPointRecord(void *data, const PointRecord *point)
{
    if (!(point->flags & POINT_FLAG_SELECTED))
        return SCAN_CONTINUE;
    return SetToBasePosition(static_cast<AbsMorphRun *>(data), point->id);
}

// Builds above 997: the fast scan visits the selected points only.
int SetFromFastScan(void *data, PointId point)
{
    return SetToBasePosition(static_cast<AbsMorphRun *>(data), point);
}

} // namespace

int RunSetAbsMorphVal(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)serverData;
    const CommandContext *context = static_cast<const CommandContext *>(local);

    HostServices services;
    if (FetchHostServices(global, &services) != 0)
        return ACTIVATE_BAD_HOST;

    uint32_t mapType = 0;
    const char *mapName = services.stateQuery->vmap(STATE_VMAP_MORPH, &mapType);
    if (!mapName || mapType != MAP_TYPE_SPOT) {
        services.messages->warning("need sel AbsMorph", nullptr);
        return ACTIVATE_OK;
    }

    if (services.stateQuery->mode(STATE_MODE_SELECTION) != STATE_SELECTION_POINTS)
        SwitchSelectionMode(global, context, SELECTION_MODE_POINTS);

    MeshView *view = services.sceneObjects->meshView(0, 0);
    if (!view) {
        services.messages->error("Irregular Object", nullptr);
        return ACTIVATE_OK;
    }

    MeshEdit *edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!edit) {
        ReleaseMeshView(view);
        return ACTIVATE_BAD_HOST;
    }

    AbsMorphRun run = {view, edit, mapName, false};
    uint32_t build = HostBuildNumber(global);
    if (build <= BUILD_FAST_SCANS_ABOVE) {
        edit->pointScan(edit->state, SetFromPointRecord, &run, EDIT_LAYERS_FOREGROUND);
    } else {
        // Up to 1447 the map is named in every call; above, it is selected
        // for writing once.
        if (build > BUILD_UNDO_ABOVE) {
            run.mapSelected = true;
            edit->selectMapForWrite(edit->state, mapName, MAP_TYPE_SPOT, MORPH_DIMENSION);
        }
        edit->fastPointScan(edit->state, SetFromFastScan, &run, EDIT_LAYERS_FOREGROUND, 1);
    }

    edit->done(edit->state, EDIT_KEEP, 0);
    ReleaseMeshView(view);
    return ACTIVATE_OK;
}
