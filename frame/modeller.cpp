// Steering the modeller: selection mode, current object, current morph map,
// and where panels open.
#include "frame/modeller.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "frame/run.h"

namespace {

// Selection-mode commands by mode index: the newer hosts' command, and the
// older hosts' command with its volume mode (none for edges).
struct SelectionModeCommand {
    const char *newer;
    const char *older;
    const char *olderVolume;
};

const SelectionModeCommand SelectionModeCommands[] = {
    {"POINT_MODE", "SEL_POINT", "VOLUME"},
    {"POLY_MODE", "SEL_POLYGON", "VOLEXCL"},
    {"EDGE_MODE", nullptr, nullptr},
};

const char TemporaryMorphName[] = "_TEMP_UNSEL_MORPH_";

// The major version sits in bits 20-23 of the product word; 9 and above know
// the newer commands.
const uintptr_t NewerMajorAbove = 0x800000u;

void ExecuteByName(const CommandContext *context, const char *name, int argumentCount,
                   const CommandArgument *arguments)
{
    // The code the lookup gave is executed whatever it is: the interface
    // gives no code that means "unknown", and a host may give 0 to a
    // command it knows.
    int code = context->lookupCommand(context->data, name);
    context->execute(context->data, code, argumentCount, arguments, EDIT_SELECT_USER, nullptr);
}

int StoreFirstPoint(void *data, PointId point)
{
    *static_cast<PointId *>(data) = point;
    return SCAN_STOP;
}

} // namespace

void SwitchSelectionMode(GlobalLookupFunc global, const CommandContext *context, int modeIndex)
{
    if (modeIndex < 0 || modeIndex > SELECTION_MODE_EDGES)
        return;
    const SelectionModeCommand &command = SelectionModeCommands[modeIndex];
    uintptr_t word = reinterpret_cast<uintptr_t>(global(SERVICE_PRODUCT_INFO, GLOBAL_USE_TRANSIENT));
    if ((word & PRODUCT_INFO_MAJOR_MASK) > NewerMajorAbove) {
        ExecuteByName(context, command.newer, 0, nullptr);
        return;
    }
    if (!command.older)
        return; // older hosts have no edge mode
    // A box of the single location (10000, 10000, 10000): the command changes
    // the mode and, unless a point lies exactly there, deselects nothing.
    CommandArgument arguments[4];
    arguments[0].type = ARGUMENT_STRING;
    arguments[0].value.text = "CLEAR";
    arguments[1].type = ARGUMENT_STRING;
    arguments[1].value.text = command.olderVolume;
    for (int i = 2; i < 4; ++i) {
        arguments[i].type = ARGUMENT_VECTOR;
        arguments[i].value.vector[0] = 10000.0;
        arguments[i].value.vector[1] = 10000.0;
        arguments[i].value.vector[2] = 10000.0;
    }
    ExecuteByName(context, command.older, 4, arguments);
}

int CurrentObjectIndex(const StateQueryService *stateQuery, const SceneObjectsService *sceneObjects)
{
    int count = sceneObjects->objectCount();
    const char *name = stateQuery->object();
    if (!name)
        return -1;
    // A name beginning with byte 7 is a reference name (an unsaved object).
    bool byReference = name[0] == '\x07';
    for (int i = 0; i < count; ++i) {
        const char *candidate =
            byReference ? sceneObjects->referenceName(i) : sceneObjects->fileName(i);
        if (candidate && strcmp(candidate, name) == 0)
            return i;
    }
    return -1;
}

void ClearCurrentMorph(const CommandContext *context)
{
    // A refused edit stops the clearing at once; the run goes on.
    MeshEdit *edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!edit)
        return;
    PointId first = nullptr;
    edit->fastPointScan(edit->state, StoreFirstPoint, &first, EDIT_LAYERS_FOREGROUND, 0);
    // The temporary map needs a point to be created on. With no point in the
    // foreground layers nothing is created: the edit is discarded and there
    // is nothing to remove, so the second edit is not begun.
    if (!first) {
        edit->done(edit->state, EDIT_DISCARD, 0);
        return;
    }
    // The steps' effects are what counts: the write creates the map, the
    // selection names it, the removal takes it away; none has a result to read.
    const float zero[MORPH_DIMENSION] = {0.0f, 0.0f, 0.0f};
    edit->setMapValue(edit->state, first, MAP_TYPE_SPOT, TemporaryMorphName, MORPH_DIMENSION, zero);
    edit->done(edit->state, EDIT_KEEP, 0);

    edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!edit)
        return;
    edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_SPOT, TemporaryMorphName);
    edit->removeSelectedMap(edit->state);
    edit->done(edit->state, EDIT_KEEP, 0);
}

// The size of the desktop's client area; false when it is not known.
static bool DesktopClientSize(int *width, int *height)
{
#ifdef _WIN32
    // The module on Windows asks the desktop window itself.
    RECT rect;
    if (!GetClientRect(GetDesktopWindow(), &rect))
        return false;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return true;
#else
    // Elsewhere there is no desktop window: the host of the run tells its size.
    GlobalLookupFunc global = CurrentRunLookup();
    const DesktopMetrics *metrics =
        global ? static_cast<const DesktopMetrics *>(global(SERVICE_DESKTOP_METRICS,
                                                            GLOBAL_USE_TRANSIENT))
               : nullptr;
    if (!metrics || !metrics->clientSize)
        return false;
    metrics->clientSize(width, height);
    return true;
#endif
}

void CentrePanelPosition(int *x, int *y)
{
    int width = 0;
    int height = 0;
    // With no desktop size at all the panel opens at the top left corner,
    // where it is surely visible, rather than off screen.
    if (!DesktopClientSize(&width, &height)) {
        *x = 0;
        *y = 0;
        return;
    }
    // The same 320 x 250 for every panel; halving by an arithmetic shift
    // rounds toward minus infinity.
    *x = (width - 320) >> 1;
    *y = (height - 250) >> 1;
}
