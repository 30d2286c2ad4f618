/* The Apply_Morphs driver: a read edit gathers the maps the panel offers, the
 * panel takes the user's slots, and a write edit moves every selected point
 * by the weighted displacements of the chosen maps. */
#include "commands/apply/apply.h"

#include "frame/lists.h"
#include "frame/modeller.h"
#include "frame/points.h"
#include "frame/settings.h"

const char ApplyNoneName[] = "-- None --";

float ApplyPercents[APPLY_SLOTS] = {100.0f, 100.0f, 100.0f, 100.0f,
                                    100.0f, 100.0f, 100.0f, 100.0f};
char *ApplyRelativeSlots[APPLY_SLOTS] = {};
char *ApplyAbsoluteSlots[APPLY_SLOTS] = {};

void ReleaseApplyMemory(void)
{
    for (char *&name : ApplyRelativeSlots)
        StoreRememberedName(&name, nullptr);
    for (char *&name : ApplyAbsoluteSlots)
        StoreRememberedName(&name, nullptr);
}

void ReleaseApplyNameLists(ApplyRun *run)
{
    FreeNameList(run->relativeNames);
    FreeNameList(run->absoluteNames);
    run->relativeNames = nullptr;
    run->absoluteNames = nullptr;
}

int ActivateApplyMorphs(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)serverData;
    return RunApplyMorphs(global, static_cast<const CommandContext *>(local));
}

int ResolveApplySlots(ApplyRun *run)
{
    const int relative = run->mode == APPLY_MODE_RELATIVE;
    char *const *slots = relative ? ApplyRelativeSlots : ApplyAbsoluteSlots;
    const uint32_t type = relative ? MAP_TYPE_MORF : MAP_TYPE_SPOT;
    int resolved = 0;
    for (int j = 0; j < APPLY_SLOTS; ++j) {
        /* A slot without a name, or whose map the view no longer finds, is
         * skipped; a map named in two slots is applied twice. */
        if (!slots[j])
            continue;
        MapHandle map = run->mesh->findMap(run->mesh, type, slots[j]);
        if (!map)
            continue;
        const float percent = ApplyPercents[j];
        const float weight = percent * 0.01f; /* in single precision, then widened */
        run->maps[resolved] = map;
        run->weights[resolved] = static_cast<double>(weight);
        run->full[resolved] = percent == 100.0f ? 1 : 0; /* a not-a-number is not full */
        ++resolved;
    }
    run->maps[resolved] = nullptr;
    if (relative)
        run->relativeCount = resolved;
    else
        run->absoluteCount = resolved;
    return resolved;
}

/* The point loop of one mode. What does not change from point to point (the
 * maps, weights and full flags, the host's two per-point operations) is held
 * in locals that no host call can reach. A point's values are all read before
 * its sum is taken, so that the sum runs in registers rather than through
 * memory around every host call; the order of its operations is the same. */
template <bool Relative>
static void BakeInMode(const ApplyRun *run, int pointCount, int mapCount)
{
    MeshView *const mesh = run->mesh;
    MeshEdit *const edit = run->edit;
    void (*const basePosition)(MeshView *, PointId, float *) = mesh->basePosition;
    int (*const mapValue)(MeshView *, PointId, float *, MapHandle) = mesh->mapValue;
    MapHandle maps[APPLY_SLOTS];
    double weights[APPLY_SLOTS];
    int full[APPLY_SLOTS];
    for (int k = 0; k < mapCount; ++k) {
        maps[k] = run->maps[k];
        weights[k] = run->weights[k];
        full[k] = run->full[k];
    }

    for (int p = 0; p < pointCount; ++p) {
        const PointId point = run->points[p];
        float base[3];
        basePosition(mesh, point, base);
        const double b0 = base[0], b1 = base[1], b2 = base[2];
        double a0 = b0, a1 = b1, a2 = b2;
        float values[APPLY_SLOTS][3];
        int held[APPLY_SLOTS];
        for (int k = 0; k < mapCount; ++k)
            held[k] = mapValue(mesh, point, values[k], maps[k]);
        int moved = 0;
        for (int k = 0; k < mapCount; ++k) {
            if (!held[k])
                continue;
            const double v0 = values[k][0], v1 = values[k][1], v2 = values[k][2];
            if (full[k]) {
                if (Relative) {
                    a0 = v0 + a0;
                    a1 = v1 + a1;
                    a2 = v2 + a2;
                } else {
                    a0 = (v0 + a0) - b0;
                    a1 = (v1 + a1) - b1;
                    a2 = (v2 + a2) - b2;
                }
            } else {
                const double w = weights[k];
                if (Relative) {
                    a0 = v0 * w + a0;
                    a1 = v1 * w + a1;
                    a2 = v2 * w + a2;
                } else {
                    a0 = (v0 - b0) * w + a0;
                    a1 = (v1 - b1) * w + a1;
                    a2 = (v2 - b2) * w + a2;
                }
            }
            moved = 1;
        }
        if (moved) {
            const double position[3] = {a0, a1, a2};
            edit->movePoint(edit->state, point, position);
        }
    }
}

/* A point starts from its base position b; each map holding a value v adds its
 * displacement in the order a = v + a or a = v * w + a (relative), and
 * a = (v + a) - b or a = (v - b) * w + a (absolute), w the map's weight and
 * the first form for a map at exactly 100 percent. */
void BakeApplyMorphs(const ApplyRun *run, int pointCount)
{
    int mapCount = 0;
    while (mapCount < APPLY_SLOTS && run->maps[mapCount])
        ++mapCount;
    if (run->mode == APPLY_MODE_RELATIVE)
        BakeInMode<true>(run, pointCount, mapCount);
    else
        BakeInMode<false>(run, pointCount, mapCount);
}

/* Builds the two name lists of the panel in the read edit from the first
 * selectedCount points. Returns 0, or 1 after showing "err" when a list cannot
 * be allocated (neither is then kept). */
static int BuildApplyNameLists(const HostServices *services, ApplyRun *run, int relativeMaps,
                               int absoluteMaps, int selectedCount)
{
    /* Room for every map of the type plus "-- None --" and the end mark. */
    run->relativeNames = AllocNameListSilent(relativeMaps + 1);
    run->absoluteNames = AllocNameListSilent(absoluteMaps + 1);
    if (!run->relativeNames || !run->absoluteNames) {
        services->messages->error("err", nullptr);
        ReleaseApplyNameLists(run);
        return 1;
    }
    run->relativeNames[0] = ApplyNoneName;
    run->absoluteNames[0] = ApplyNoneName;
    run->relativeCount = ListMapsOnPoints(services->sceneObjects, run->edit, run->points,
                                          selectedCount, run->relativeNames, MAP_TYPE_MORF,
                                          relativeMaps, 1);
    run->absoluteCount = ListMapsOnPoints(services->sceneObjects, run->edit, run->points,
                                          selectedCount, run->absoluteNames, MAP_TYPE_SPOT,
                                          absoluteMaps, 1);
    return 0;
}

static void FreePoints(ApplyRun *run)
{
    FreeList(reinterpret_cast<void **>(run->points));
    run->points = nullptr;
}

int RunApplyMorphs(GlobalLookupFunc global, const CommandContext *context)
{
    HostServices services;
    if (FetchHostServices(global, &services) != 0)
        return ACTIVATE_BAD_HOST;
    const uint32_t build = HostBuildNumber(global);

    int relativeMaps = services.sceneObjects->mapCount(MAP_TYPE_MORF);
    int absoluteMaps = services.sceneObjects->mapCount(MAP_TYPE_SPOT);
    if (relativeMaps < 0)
        relativeMaps = 0;
    if (absoluteMaps < 0)
        absoluteMaps = 0;
    if (relativeMaps == 0 && absoluteMaps == 0) {
        services.messages->warning("Not found VMap", nullptr);
        return ACTIVATE_OK;
    }

    if (services.stateQuery->mode(STATE_MODE_SELECTION) != STATE_SELECTION_POINTS)
        SwitchSelectionMode(global, context, SELECTION_MODE_POINTS);

    ApplyRun run = {};
    run.edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_LISTING);
    if (!run.edit)
        return ACTIVATE_BAD_HOST;

    const int selectedCount = run.edit->pointCount(run.edit->state, EDIT_LAYERS_FOREGROUND,
                                                   EDIT_COUNT_SELECTED);
    if (selectedCount <= 0) {
        run.edit->done(run.edit->state, EDIT_DISCARD, 0);
        return ACTIVATE_OK;
    }
    const int allCount = run.edit->pointCount(run.edit->state, EDIT_LAYERS_FOREGROUND,
                                              EDIT_COUNT_ALL);
    run.points = reinterpret_cast<PointId *>(AllocList(services.messages, allCount));
    if (!run.points) {
        run.edit->done(run.edit->state, EDIT_DISCARD, 0);
        return ACTIVATE_OK;
    }

    /* The names offered are those of the maps holding a value on the selected
     * points. Those are gathered here as the selected ones (by the point
     * record's flag up to build 997, by the fast scan's selected-only flag
     * above), not as the first selectedCount of every point: that holds on a
     * host whose listing edit presents the selected points first and on one
     * that presents every point in object order. The list keeps its room for
     * every point. */
    const int gathered = CollectSelectedPoints(run.edit, run.points, allCount, build);
    const int tested = gathered < selectedCount ? gathered : selectedCount;
    if (BuildApplyNameLists(&services, &run, relativeMaps, absoluteMaps, tested) != 0) {
        run.edit->done(run.edit->state, EDIT_DISCARD, 0);
        FreePoints(&run);
        return ACTIVATE_OK;
    }
    run.edit->done(run.edit->state, EDIT_DISCARD, 0); /* it changed nothing */
    run.edit = nullptr;

    uint32_t currentType = 0;
    run.currentMorph = services.stateQuery->vmap(STATE_VMAP_MORPH, &currentType);

    if (!ShowApplyMorphsPanel(global, services.messages, &run, build)) {
        FreePoints(&run);
        return ACTIVATE_OK;
    }

    /* Newer hosts clear the current morph on request, inside one undo group
     * with the moves; a host offering only half of the pair gets neither call
     * (the clearing still runs), so that a group never stays open. */
    const int release = build > BUILD_UNDO_ABOVE && run.release;
    const int undoGroup = release && context->undoBegin && context->undoEnd;
    if (undoGroup)
        context->undoBegin(context->data);
    /* A clearing whose edit the host did not begin stops there and the bake
     * goes on: the clearing gives no result, and the run ends with 0 after
     * its kept edit, the undo group closed. */
    if (release)
        ClearCurrentMorph(context);

    run.edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!run.edit) {
        /* A refused write edit ends the run like a refused read edit: nothing
         * moves, the undo group is closed and the result is 2. */
        if (undoGroup)
            context->undoEnd(context->data);
        FreePoints(&run);
        return ACTIVATE_BAD_HOST;
    }
    run.mesh = services.sceneObjects->meshView(0, 0);
    if (!run.mesh) {
        services.messages->error("Irregular Object", nullptr);
        run.edit->done(run.edit->state, EDIT_DISCARD, 0);
        if (undoGroup)
            context->undoEnd(context->data);
        FreePoints(&run);
        return ACTIVATE_OK;
    }

    /* The list is refilled with the points this edit presents as selected, so
     * no identifier of the read edit is used here; should this edit present
     * fewer than the read edit counted, only those it gave are processed. */
    const int collected = CollectSelectedPoints(run.edit, run.points, allCount, build);
    const int pointCount = collected < selectedCount ? collected : selectedCount;
    ResolveApplySlots(&run);
    BakeApplyMorphs(&run, pointCount);

    ReleaseMeshView(run.mesh);
    run.mesh = nullptr;
    run.edit->done(run.edit->state, EDIT_KEEP, 0);
    run.edit = nullptr;
    if (undoGroup)
        context->undoEnd(context->data);
    FreePoints(&run);
    return ACTIVATE_OK;
}
