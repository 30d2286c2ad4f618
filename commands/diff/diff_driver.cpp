/* The morph difference driver: a read edit gathers the maps the panel offers,
 * the panel takes the user's chain of sources and destinations, and a write
 * edit sets each destination to the difference of its two sources. */
#include "commands/diff/diff.h"
#include "frame/host_services.h"
#include "frame/lists.h"
#include "frame/modeller.h"
#include "frame/points.h"
#include "frame/settings.h"

const char DiffNoneName[] = "-- None --";

MorphDiffNames MorphDiffMemory = {};

void ReleaseMorphDiffMemory(void)
{
    for (char *&name : MorphDiffMemory.relativeSourceNames)
        StoreRememberedName(&name, nullptr);
    for (char *&name : MorphDiffMemory.absoluteSourceNames)
        StoreRememberedName(&name, nullptr);
    for (char *&name : MorphDiffMemory.destinationNames)
        StoreRememberedName(&name, nullptr);
}

int LookupMapIds(MeshView *mesh, const char *const *names, uint32_t type, int count,
                 MapHandle *ids)
{
    for (int i = 0; i < count; ++i) {
        MapHandle map = names[i] ? mesh->findMap(mesh, type, names[i]) : nullptr;
        if (!map)
            return 1;
        ids[i] = map;
    }
    ids[count] = nullptr;
    return 0;
}

int ActivateMorphDiff(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)serverData;
    return RunMorphDiff(global, static_cast<const CommandContext *>(local), DiffMode::Consecutive);
}

int ActivateMorphDiffFromFirst(int version, GlobalLookupFunc global, void *local,
                               void *serverData)
{
    (void)version;
    (void)serverData;
    return RunMorphDiff(global, static_cast<const CommandContext *>(local), DiffMode::FromFirst);
}

void ReleaseDiffNameLists(MorphDiffJob *job)
{
    FreeNameList(job->relativeNames);
    FreeNameList(job->allRelativeNames);
    FreeNameList(job->absoluteNames);
    job->relativeNames = nullptr;
    job->allRelativeNames = nullptr;
    job->absoluteNames = nullptr;
}

/* One source map row of the point loop: the map, where its value goes, and
 * the bit of the row in the word of the rows that hold a value. */
struct SourceStep {
    MapHandle map;
    float *value;
    unsigned bit;
};

/* One destination of the point loop: the map, its name for writing, the
 * values whose difference it receives, and the bits of those two sources. */
struct DestinationStep {
    MapHandle map;
    const char *name;
    const float *to;
    const float *from;
    unsigned sources;
};

/* All source values of a point are read before any of its destinations is
 * written, so that a destination which is also a source contributes its old
 * value even on a host whose view shows the edit's writes at once.
 *
 * What does not change from point to point (which map fills which value,
 * the destinations' names and sources, their order) is set out once in the
 * steps, last destination first. */
void WriteMorphDifferences(MorphDiffJob *job, int pointCount, DiffMode mode)
{
    MeshView *const mesh = job->mesh;
    MeshEdit *const edit = job->edit;
    const int relative = job->sourcesAreRelative;
    const int firstMapRow = (!relative && job->useBaseShape) ? 1 : 0;

    float values[DIFF_MAX_SOURCES][3];
    float difference[3];
    float fallback[3] = {0.0f, 0.0f, 0.0f};
    float scratch[3];
    const float zero[3] = {0.0f, 0.0f, 0.0f};

    SourceStep sources[DIFF_MAX_SOURCES];
    int sourceSteps = 0;
    for (int j = firstMapRow; j < job->sourceCount; ++j)
        sources[sourceSteps++] = {job->sourceIds[j - firstMapRow], values[j], 1u << j};
    DestinationStep destinations[DIFF_MAX_DESTINATIONS];
    int destinationSteps = 0;
    for (int k = job->destCount - 1; k >= 0; --k) {
        const int from = (mode == DiffMode::FromFirst) ? 0 : k;
        destinations[destinationSteps++] = {job->destIds[k], MorphDiffMemory.destinationNames[k],
                                            values[k + 1], values[from],
                                            (2u << k) | (1u << from)};
    }
    const SourceStep *const sourcesEnd = sources + sourceSteps;
    const DestinationStep *const destinationsEnd = destinations + destinationSteps;

    for (int p = 0; p < pointCount; ++p) {
        PointId point = job->points[p];
        unsigned present = 0;

        if (!relative) {
            mesh->basePosition(mesh, point, fallback);
            if (firstMapRow == 1) {
                values[0][0] = fallback[0];
                values[0][1] = fallback[1];
                values[0][2] = fallback[2];
                present = 1;
            }
        }
        for (const SourceStep *source = sources; source != sourcesEnd; ++source) {
            if (mesh->mapValue(mesh, point, source->value, source->map)) {
                present |= source->bit;
            } else {
                source->value[0] = fallback[0];
                source->value[1] = fallback[1];
                source->value[2] = fallback[2];
            }
        }

        for (const DestinationStep *dest = destinations; dest != destinationsEnd; ++dest) {
            const int hasValue = mesh->mapValue(mesh, point, scratch, dest->map);
            const float *written = nullptr;
            if (present & dest->sources) {
                difference[0] = dest->to[0] - dest->from[0];
                difference[1] = dest->to[1] - dest->from[1];
                difference[2] = dest->to[2] - dest->from[2];
                written = difference;
            } else if (hasValue) {
                written = zero;
            }
            if (written)
                edit->setMapValue(edit->state, point, MAP_TYPE_MORF, dest->name, MORPH_DIMENSION, written);
        }
    }
}

/* Builds the three name lists of the panel in the read edit. Returns 0, or 1
 * after showing "err" when a list cannot be allocated (none is then kept). */
static int BuildNameLists(const HostServices *services, MorphDiffJob *job, int relativeMaps,
                          int absoluteMaps, int selectedCount)
{
    /* Each list has room for every map of its type plus "-- None --" and the end mark. */
    job->relativeNames = AllocNameListSilent(relativeMaps + 1);
    job->allRelativeNames = AllocNameListSilent(relativeMaps + 1);
    job->absoluteNames = AllocNameListSilent(absoluteMaps + 1);
    if (!job->relativeNames || !job->allRelativeNames || !job->absoluteNames) {
        services->messages->error("err", nullptr);
        ReleaseDiffNameLists(job);
        return 1;
    }
    job->relativeNames[0] = DiffNoneName;
    job->allRelativeNames[0] = DiffNoneName;
    job->absoluteNames[0] = DiffNoneName;

    job->relativeCount = ListMapsOnPoints(services->sceneObjects, job->edit, job->points,
                                          selectedCount, job->relativeNames, MAP_TYPE_MORF,
                                          relativeMaps, 1);
    if (absoluteMaps > 0) {
        job->absoluteCount = ListMapsOnPoints(services->sceneObjects, job->edit, job->points,
                                              selectedCount, job->absoluteNames, MAP_TYPE_SPOT,
                                              absoluteMaps, 1);
    } else {
        job->absoluteCount = 0;
        job->absoluteNames[1] = nullptr;
    }

    int n = 0;
    for (int i = 0; i < relativeMaps; ++i) {
        const char *name = services->sceneObjects->mapName(MAP_TYPE_MORF, i);
        if (name) /* a nameless map cannot be offered; it would end the list early */
            job->allRelativeNames[1 + n++] = name;
    }
    job->allRelativeNames[1 + n] = nullptr;
    job->allRelativeCount = n;
    return 0;
}

int RunMorphDiff(GlobalLookupFunc global, const CommandContext *context, DiffMode mode)
{
    HostServices services;
    if (FetchHostServices(global, &services) != 0)
        return ACTIVATE_BAD_HOST;
    const uint32_t build = HostBuildNumber(global);

    const int relativeMaps = services.sceneObjects->mapCount(MAP_TYPE_MORF);
    if (relativeMaps <= 0) {
        services.messages->warning("Not found VMap", nullptr);
        return ACTIVATE_OK;
    }
    const int absoluteMaps = services.sceneObjects->mapCount(MAP_TYPE_SPOT);

    if (services.stateQuery->mode(STATE_MODE_SELECTION) != STATE_SELECTION_POINTS)
        SwitchSelectionMode(global, context, SELECTION_MODE_POINTS);

    MorphDiffJob job = {};
    job.edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_LISTING);
    if (!job.edit)
        return ACTIVATE_BAD_HOST;

    const int selectedCount = job.edit->pointCount(job.edit->state, EDIT_LAYERS_FOREGROUND,
                                                   EDIT_COUNT_SELECTED);
    if (selectedCount <= 0) {
        job.edit->done(job.edit->state, EDIT_DISCARD, 0);
        return ACTIVATE_OK;
    }
    const int allCount = job.edit->pointCount(job.edit->state, EDIT_LAYERS_FOREGROUND,
                                              EDIT_COUNT_ALL);
    job.points = reinterpret_cast<PointId *>(AllocList(services.messages, allCount));
    if (!job.points) {
        job.edit->done(job.edit->state, EDIT_DISCARD, 0);
        return ACTIVATE_OK;
    }

    /* The map names offered as sources are those holding a value on the
     * selected points. Those are gathered here as the selected ones (by the
     * point record's flag up to build 997, by the fast scan's selected-only
     * flag above), not as the first selectedCount of every point: that holds
     * on a host whose listing edit presents the selected points first and on
     * one that presents every point in object order. The list keeps its room
     * for every point; the write edit gathers its selected points itself. */
    const int gathered = CollectSelectedPoints(job.edit, job.points, allCount, build);
    const int tested = gathered < selectedCount ? gathered : selectedCount;

    if (BuildNameLists(&services, &job, relativeMaps, absoluteMaps, tested) != 0) {
        FreeList(reinterpret_cast<void **>(job.points));
        job.edit->done(job.edit->state, EDIT_DISCARD, 0);
        return ACTIVATE_OK;
    }
    job.edit->done(job.edit->state, EDIT_DISCARD, 0);
    job.edit = nullptr;

    if (!ShowMorphDiffPanel(global, services.messages, &job, mode)) {
        FreeList(reinterpret_cast<void **>(job.points));
        return ACTIVATE_OK;
    }

    /* Newer hosts enclose the run in one undo group; a host offering only half
     * of the pair gets neither call, so a group never stays open. */
    const int newerHost = build > BUILD_UNDO_ABOVE;
    const int undoGroup = newerHost && context->undoBegin && context->undoEnd;
    if (undoGroup)
        context->undoBegin(context->data);

    job.edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!job.edit) {
        /* A refused write edit ends the run like a refused read edit: nothing
         * is written, the undo group is closed and the result is 2. */
        if (undoGroup)
            context->undoEnd(context->data);
        FreeList(reinterpret_cast<void **>(job.points));
        return ACTIVATE_BAD_HOST;
    }

    int code = EDIT_DISCARD;
    int result = ACTIVATE_OK;
    job.mesh = services.sceneObjects->meshView(0, 0);
    if (!job.mesh) {
        services.messages->error("Irregular Object", nullptr);
    } else {
        /* Only the points this edit presents as selected are used: after the
         * panel the list is refilled, so no identifier of the read edit is kept. */
        const int pointCount = CollectSelectedPoints(job.edit, job.points, allCount, build);
        const char *const *relativeSources = MorphDiffMemory.relativeSourceNames;
        const char *const *absoluteSources = MorphDiffMemory.absoluteSourceNames;
        if (LookupMapIds(job.mesh, MorphDiffMemory.destinationNames, MAP_TYPE_MORF, job.destCount,
                         job.destIds) != 0) {
            services.messages->error("Found irregular VMap", "dstID");
        } else if (job.sourcesAreRelative
                       ? LookupMapIds(job.mesh, relativeSources, MAP_TYPE_MORF, job.sourceCount,
                                      job.sourceIds) != 0
                       : LookupMapIds(job.mesh, absoluteSources, MAP_TYPE_SPOT,
                                      job.sourceCount - job.useBaseShape, job.sourceIds) != 0) {
            services.messages->error("Found irregular VMap", "srcID");
        } else {
            WriteMorphDifferences(&job, pointCount, mode);
            code = EDIT_KEEP;
        }
        ReleaseMeshView(job.mesh);
        job.mesh = nullptr;
    }
    job.edit->done(job.edit->state, code, 0);
    job.edit = nullptr;

    /* The differences are kept; a clearing whose edit the host did not begin
     * stops there, and the run ends as it would have, the undo group closed
     * (the clearing gives no result). */
    if (newerHost && code == EDIT_KEEP)
        ClearCurrentMorph(context);
    if (undoGroup)
        context->undoEnd(context->data);
    FreeList(reinterpret_cast<void **>(job.points));
    return result;
}
