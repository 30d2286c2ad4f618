// MorphModAnyAxis: the selected points' values in one 'MORF' map are read
// whole, changed axis by axis (Set, Add/Sub or Multi, with or without the side
// of the point), then written back, all through one mesh edit.
#include "commands/axis/mod_any_axis.h"

#include "frame/allocator.h"
#include "frame/host_services.h"
#include "frame/lists.h"
#include "frame/settings.h"

double AxisAmounts[3] = {0.0, 0.0, 0.0};
double AxisFactors[3] = {1.0, 1.0, 1.0};

uint32_t ReadAxisField(void)
{
    return ReadSettingsField(SETTINGS_AXIS_MASK, AXIS_FIELD_SHIFT);
}

namespace {

// What the scan callbacks fill: point identifiers and, per point, the side
// of its position on X, Y and Z. Never more than `capacity` points.
struct AxisScan {
    MeshEdit *edit;   // for the position query of the fast scan
    PointId *points;  // the point list
    int8_t *sides;    // cursor into the side buffer: 3 bytes per point gathered
    int gathered;     // points stored so far
    int capacity;     // N, the selected points counted before the scan
};

// -1 below 0, +1 above 0, 0 on the plane (and for a not-a-number).
int8_t SideOf(double coordinate)
{
    return coordinate < 0.0 ? int8_t(-1) : coordinate > 0.0 ? int8_t(1) : int8_t(0);
}

void Gather(AxisScan *scan, PointId point, const double position[3])
{
    if (scan->gathered >= scan->capacity)
        return;
    scan->points[scan->gathered++] = point;
    // Through a local pointer: a byte store may alias the record itself.
    int8_t *sides = scan->sides;
    for (int j = 0; j < 3; ++j)
        sides[j] = SideOf(position[j]);
    scan->sides = sides + 3;
}

// Builds up to 997: every point comes with its record; bit 0 of its flags
// says whether it is selected.
int GatherFromPointRecord(void *data, const PointRecord *point)
{
    if (point->flags & POINT_FLAG_SELECTED)
        Gather(static_cast<AxisScan *>(data), point->id, point->position);
    return SCAN_CONTINUE;
}

// Builds above 997: the fast scan visits the selected points only; the
// position is asked of the edit.
int GatherFromFastScan(void *data, PointId point)
{
    AxisScan *scan = static_cast<AxisScan *>(data);
    if (scan->gathered >= scan->capacity)
        return SCAN_CONTINUE;
    double position[3];
    scan->edit->pointPosition(scan->edit->state, point, position);
    Gather(scan, point, position);
    return SCAN_CONTINUE;
}

// Set and Add/Sub of one component, given the side of the point that the
// amount follows (+1 when the axis does not follow the side).
float SetToAmount(float, float amount, int side) { return side < 0 ? -amount : amount; }
float AddAmount(float component, float amount, int side)
{
    return side < 0 ? component - amount : component + amount;
}

// Component `axis` of the n values (3 floats each). By side, a point on the
// axis plane (side byte 0) keeps its component.
template <float (*Change)(float, float, int)>
void ChangeAxis(float *values, const int8_t *sides, int n, int axis, bool bySide, float amount)
{
    for (int i = 0; i < n; ++i) {
        const int side = bySide ? sides[3 * i + axis] : 1;
        float *component = &values[3 * i + axis];
        if (side != 0)
            *component = Change(*component, amount, side);
    }
}

// Zeros stay as they are; a not-a-number is not equal to 0 and is multiplied.
void MultiplyAxis(float *values, int n, int axis, double factor)
{
    for (int i = 0; i < n; ++i) {
        float *component = &values[3 * i + axis];
        if (*component != 0.0f)
            *component = static_cast<float>(static_cast<double>(*component) * factor);
    }
}

// Changes the enabled axes of the n values as the field F says.
void ChangeValues(float *values, const int8_t *sides, int n, uint32_t field)
{
    const AxisOperation operation =
        static_cast<AxisOperation>((field >> AXIS_FIELD_OPERATION_SHIFT) & 3u);
    // The operand: the amounts narrowed to floats, or the factors as doubles.
    float amounts[3];
    double factors[3];
    for (int j = 0; j < 3; ++j) {
        amounts[j] = static_cast<float>(AxisAmounts[j]);
        factors[j] = AxisFactors[j];
    }
    for (int j = 0; j < 3; ++j) {
        if (!(field & AXIS_FIELD_AXIS(j)))
            continue;
        const bool bySide = (field & AXIS_FIELD_SIDE(j)) != 0;
        switch (operation) {
        case AxisOperation::Set: ChangeAxis<SetToAmount>(values, sides, n, j, bySide, amounts[j]); break;
        case AxisOperation::AddSub: ChangeAxis<AddAmount>(values, sides, n, j, bySide, amounts[j]); break;
        case AxisOperation::Multi: MultiplyAxis(values, n, j, factors[j]); break;
        }
    }
}

// Reads the n points' values in the map; a point without one reads (0, 0, 0).
void ReadValues(MeshEdit *edit, const char *mapName, const PointId *points, int n, float *values)
{
    const bool known = edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, mapName) != nullptr;
    for (int i = 0; i < n; ++i) {
        float *value = &values[3 * i];
        if (!known || !edit->readMapValue(edit->state, points[i], value))
            value[0] = value[1] = value[2] = 0.0f;
    }
}

// Writes the values back: every point with "force mapping", else only the
// points that hold a value in the map, asked just before each write. Builds
// above 1447 select the map for writing once; older ones name it in every
// write. The writes' effect is what counts: the interface gives them no
// result to read.
void WriteValues(MeshEdit *edit, const char *mapName, const PointId *points, int n,
                 const float *values, bool force, uint32_t build)
{
    const bool selected = build > BUILD_UNDO_ABOVE;
    if (selected)
        edit->selectMapForWrite(edit->state, mapName, MAP_TYPE_MORF, MORPH_DIMENSION);
    float held[MORPH_DIMENSION];
    for (int i = 0; i < n; ++i) {
        if (!force && !edit->readMapValue(edit->state, points[i], held))
            continue;
        const float *value = &values[3 * i];
        if (selected)
            edit->setSelectedMapValue(edit->state, points[i], nullptr, value);
        else
            edit->setMapValue(edit->state, points[i], MAP_TYPE_MORF, mapName, MORPH_DIMENSION, value);
    }
}

// The run inside the mesh edit, from counting the points to the last write.
// Returns the code to end the edit with.
int EditSelectedValues(const HostServices *services, GlobalLookupFunc global, MeshEdit *edit)
{
    const int n = edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_SELECTED);

    PointId *points = reinterpret_cast<PointId *>(AllocList(services->messages, n));
    if (!points)
        return EDIT_DISCARD;
    int8_t *sides = static_cast<int8_t *>(ModuleAlloc(3 * static_cast<size_t>(n)));
    if (!sides) {
        // The table of failures shows nothing here; a run that stops for want
        // of memory says so, as at the other two buffers.
        services->messages->error("err", nullptr);
        FreeList(reinterpret_cast<void **>(points));
        return EDIT_DISCARD;
    }

    AxisScan scan = {edit, points, sides, 0, n};
    const uint32_t build = HostBuildNumber(global);
    if (build <= BUILD_FAST_SCANS_ABOVE)
        edit->pointScan(edit->state, GatherFromPointRecord, &scan, EDIT_LAYERS_FOREGROUND);
    else
        edit->fastPointScan(edit->state, GatherFromFastScan, &scan, EDIT_LAYERS_FOREGROUND, 1);
    const int gathered = scan.gathered;

    float *values = static_cast<float *>(ModuleAlloc(3 * static_cast<size_t>(n) * sizeof(float)));
    if (!values) {
        services->messages->error("err", nullptr);
        ModuleFree(sides);
        FreeList(reinterpret_cast<void **>(points));
        return EDIT_DISCARD;
    }

    // Everything is read before anything changes, and changed before the
    // first write.
    ReadValues(edit, RememberedMapName, points, gathered, values);
    const uint32_t field = ReadAxisField();
    ChangeValues(values, sides, gathered, field);
    const bool force = (field & AXIS_FIELD_FORCE) != 0;
    WriteValues(edit, RememberedMapName, points, gathered, values, force, build);

    ModuleFree(sides);
    FreeList(reinterpret_cast<void **>(points));
    ModuleFree(values);
    return EDIT_KEEP;
}

} // namespace

int RunModAnyAxis(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)serverData;
    const CommandContext *context = static_cast<const CommandContext *>(local);

    HostServices services;
    if (FetchHostServices(global, &services) != 0)
        return ACTIVATE_BAD_HOST;

    int count = 0, index = 0;
    const char **names = ListMorphMaps(&services, RememberedMapName, &count, &index);
    if (!names)
        return ACTIVATE_OK;
    void **list = static_cast<void **>(static_cast<void *>(names));

    const int shown = ShowModAnyAxisPanel(global, names, index);
    if (shown != AXIS_PANEL_CONFIRMED) {
        // Without the chosen map's name the run would edit another map.
        if (shown == AXIS_PANEL_NAME_LOST)
            services.messages->error("err", nullptr);
        FreeList(list);
        return ACTIVATE_OK;
    }

    const uint32_t axes = AXIS_FIELD_AXIS(0) | AXIS_FIELD_AXIS(1) | AXIS_FIELD_AXIS(2);
    if (!(ReadAxisField() & axes)) {
        services.messages->warning("Not selected Axis", nullptr);
        FreeList(list);
        return ACTIVATE_OK;
    }

    MeshEdit *edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!edit) {
        FreeList(list);
        return ACTIVATE_BAD_HOST;
    }
    const int code = EditSelectedValues(&services, global, edit);
    edit->done(edit->state, code, 0);
    FreeList(list);
    return ACTIVATE_OK;
}
