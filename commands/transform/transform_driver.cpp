// The transform driver: one mesh edit around the command's panel and apply
// operation, with the selected points, the maps that hold values on them and
// the centre presets gathered before the panel opens.
#include <stdlib.h>
#include <string.h>

#include "commands/transform/transform.h"
#include "frame/allocator.h"
#include "frame/lists.h"
#include "frame/modeller.h"
#include "frame/points.h"
#include "frame/settings.h"

double RememberedCentre[3] = {0.0, 0.0, 0.0};

int FirstForegroundLayer(const StateQueryService *stateQuery)
{
    const char *layers = stateQuery->layerList(STATE_LAYERS_FOREGROUND, nullptr);
    if (!layers || layers[0] == '\0')
        return -1;
    // The leading number, as a text-to-integer conversion reads it; a value
    // beyond int is held at its limit rather than wrapped.
    long number = strtol(layers, nullptr, 10);
    if (number > 2147483647L)
        number = 2147483647L;
    if (number < -2147483647L)
        number = -2147483647L;
    return static_cast<int>(number) - 1;
}

int CollectMapsWithValues(TransformContext *context, uint32_t type, int count, int start)
{
    MeshEdit *edit = context->edit;
    float value[MORPH_DIMENSION];
    int i = start;
    for (int j = 0; j < count; ++j) {
        const char *name = context->sceneObjects->mapName(type, j);
        // A nameless map cannot be offered (it would end the list early), and
        // a map the edit cannot select has no values to read.
        if (!name)
            continue;
        MapHandle handle = edit->selectMapForRead(edit->state, nullptr, type, name);
        if (!handle)
            continue;
        for (int p = 0; p < context->pointCount; ++p) {
            if (edit->readMapValue(edit->state, context->points[p], value)) {
                context->mapNames[i] = name;
                context->mapHandles[i] = handle;
                context->mapTypes[i] = type;
                ++i;
                break;
            }
        }
    }
    context->mapNames[i] = nullptr;
    return i - start;
}

MapRanges SelectMapRanges(const TransformContext *context)
{
    MapRanges ranges = {0, 0, 0, 0};
    if (context->applyToAll) {
        ranges.relativeEnd = context->relativeCount;
        ranges.absoluteFirst = context->relativeCount;
        ranges.absoluteEnd = context->mapCount;
    } else if (context->selectedMap < context->relativeCount) {
        ranges.relativeFirst = context->selectedMap;
        ranges.relativeEnd = context->selectedMap + 1;
    } else {
        ranges.absoluteFirst = context->selectedMap;
        ranges.absoluteEnd = context->selectedMap + 1;
    }
    return ranges;
}

void TransformEditPosition(const TransformContext *context, PointId point, double position[3])
{
    MeshEdit *edit = context->edit;
    if (context->hostBuild <= BUILD_FAST_SCANS_ABOVE) {
        const PointRecord *record = edit->pointInfo(edit->state, point);
        // A point the host has no record of stays at the origin.
        position[0] = record ? record->position[0] : 0.0;
        position[1] = record ? record->position[1] : 0.0;
        position[2] = record ? record->position[2] : 0.0;
        return;
    }
    edit->pointPosition(edit->state, point, position);
}

TransformAccess TransformAccessOf(const TransformContext *context, MeshView *view)
{
    TransformAccess access;
    access.view = view;
    access.mapValue = view->mapValue;
    access.editState = context->edit->state;
    access.setMapValue = context->edit->setMapValue;
    access.handles = context->mapHandles;
    access.types = context->mapTypes;
    access.names = context->mapNames;
    return access;
}

namespace {

// The lists of a run, freed on every path (null entries allowed).
void FreeTransformLists(TransformContext *context)
{
    ModuleFree(context->mapTypes);
    ModuleFree(context->mapHandles);
    FreeList(static_cast<void **>(static_cast<void *>(context->mapNames)));
    FreeList(reinterpret_cast<void **>(context->points));
    context->mapTypes = nullptr;
    context->mapHandles = nullptr;
    context->mapNames = nullptr;
    context->points = nullptr;
}

// Steps 12 to 17 of a run inside the open edit: the end code of the edit.
int GatherChooseAndApply(GlobalLookupFunc global, const CommandContext *commandContext,
                         const TransformOps *ops, TransformContext *context, int objectIndex,
                         int layerIndex)
{
    if (context->pointCount > 0)
        TransformEditPosition(context, context->points[0],
                              context->centrePresets[static_cast<int>(CentrePreset::StartPoint)]);

    const size_t maps = static_cast<size_t>(context->mapCount);
    context->mapNames =
        static_cast<const char **>(static_cast<void *>(AllocListSilent(context->mapCount)));
    context->mapHandles = static_cast<MapHandle *>(ModuleAlloc(maps * sizeof(MapHandle)));
    context->mapTypes = static_cast<uint32_t *>(ModuleAlloc(maps * sizeof(uint32_t)));
    if (!context->mapNames || !context->mapHandles || !context->mapTypes) {
        context->messages->error("err", nullptr);
        return EDIT_DISCARD;
    }

    if (context->relativeCount > 0)
        context->relativeCount =
            CollectMapsWithValues(context, MAP_TYPE_MORF, context->relativeCount, 0);
    if (context->absoluteCount > 0)
        context->absoluteCount = CollectMapsWithValues(context, MAP_TYPE_SPOT,
                                                       context->absoluteCount,
                                                       context->relativeCount);
    context->mapCount = context->relativeCount + context->absoluteCount;
    if (context->mapCount == 0) {
        context->messages->warning("Not found VMap", nullptr);
        return EDIT_DISCARD;
    }

    double *previous = context->centrePresets[static_cast<int>(CentrePreset::Previous)];
    memcpy(previous, RememberedCentre, sizeof RememberedCentre);
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    context->sceneObjects->pivot(objectIndex, layerIndex, pivot);
    double *pivotPreset = context->centrePresets[static_cast<int>(CentrePreset::Pivot)];
    pivotPreset[0] = pivot[0];
    pivotPreset[1] = pivot[1];
    pivotPreset[2] = pivot[2];
    double *zero = context->centrePresets[static_cast<int>(CentrePreset::Zero)];
    zero[0] = zero[1] = zero[2] = 0.0;

    if (!ops->panel(global, context))
        return EDIT_DISCARD;

    switch (ops->apply(commandContext, context)) {
    case TRANSFORM_DONE:
        return EDIT_KEEP;
    case TRANSFORM_OUT_OF_MEMORY:
        context->messages->error("err", nullptr);
        return EDIT_DISCARD;
    default:
        context->messages->error("Irregular Object", nullptr);
        return EDIT_DISCARD;
    }
}

} // namespace

int RunMorphTransform(GlobalLookupFunc global, const CommandContext *commandContext,
                      const TransformOps *ops)
{
    TransformContext context;
    memset(&context, 0, sizeof context);
    HostServices services;
    if (FetchHostServices(global, &services) != 0)
        return ACTIVATE_BAD_HOST;
    context.messages = services.messages;
    context.stateQuery = services.stateQuery;
    context.sceneObjects = services.sceneObjects;
    context.hostBuild = HostBuildNumber(global);

    const int layerIndex = FirstForegroundLayer(context.stateQuery);
    if (layerIndex == -1)
        return ACTIVATE_OK;
    const int objectIndex = CurrentObjectIndex(context.stateQuery, context.sceneObjects);
    if (objectIndex == -1) {
        context.messages->error("Irregular Object", nullptr);
        return ACTIVATE_OK;
    }

    const int relative = context.sceneObjects->mapCount(MAP_TYPE_MORF);
    const int absolute = context.sceneObjects->mapCount(MAP_TYPE_SPOT);
    context.relativeCount = relative > 0 ? relative : 0;
    context.absoluteCount = absolute > 0 ? absolute : 0;
    context.mapCount = context.relativeCount + context.absoluteCount;
    if (context.mapCount == 0) {
        context.messages->warning("Not found VMap", nullptr);
        return ACTIVATE_OK;
    }

    // Newer hosts enclose the run in one undo group; a host offering only
    // half of the pair gets neither call, so a group never stays open.
    const int newerHost = context.hostBuild > BUILD_UNDO_ABOVE;
    const int undoGroup = newerHost && commandContext->undoBegin && commandContext->undoEnd;
    if (undoGroup)
        commandContext->undoBegin(commandContext->data);

    // A clearing whose edit the host did not begin stops there and the run
    // goes on: the clearing gives no result, and the run ends as it would
    // have (0 after its kept edit), the undo group closed.
    uint32_t currentType = 0;
    context.currentMorph = context.stateQuery->vmap(STATE_VMAP_MORPH, &currentType);
    if (context.currentMorph && newerHost) {
        ClearCurrentMorph(commandContext);
        context.currentMorph = nullptr;
    }

    if (context.stateQuery->mode(STATE_MODE_SELECTION) != STATE_SELECTION_POINTS)
        SwitchSelectionMode(global, commandContext, SELECTION_MODE_POINTS);

    context.edit = commandContext->beginEdit(commandContext->data, 0, 0, EDIT_SELECT_USER);
    if (!context.edit) {
        if (undoGroup)
            commandContext->undoEnd(commandContext->data);
        return ACTIVATE_BAD_HOST;
    }

    const int counted = context.edit->pointCount(context.edit->state, EDIT_LAYERS_FOREGROUND,
                                                 EDIT_COUNT_SELECTED);
    const int capacity = counted > 0 ? counted : 0;
    context.points = reinterpret_cast<PointId *>(AllocList(context.messages, capacity));
    if (!context.points) {
        context.edit->done(context.edit->state, EDIT_DISCARD, 0);
        if (undoGroup)
            commandContext->undoEnd(commandContext->data);
        return ACTIVATE_OK;
    }
    // The points the scan gave, never more than the count: the list's end
    // stays where the count put it.
    context.pointCount = CollectSelectedPoints(context.edit, context.points, capacity,
                                               context.hostBuild);
    context.points[context.pointCount] = nullptr;

    const int code = GatherChooseAndApply(global, commandContext, ops, &context, objectIndex,
                                          layerIndex);
    context.edit->done(context.edit->state, code, 0);
    context.edit = nullptr;
    FreeTransformLists(&context);

    if (newerHost && code == EDIT_KEEP)
        ClearCurrentMorph(commandContext);
    if (undoGroup)
        commandContext->undoEnd(commandContext->data);
    return ACTIVATE_OK;
}
