// What an edit reads: point records, point positions and the values of the map selected for reading.
#include <algorithm>
#include <memory>

#include "host/edit/edit_helpers.h"

namespace host {
namespace edits {

// Where the values of `map` (or null) of an object of `points` points are;
// a map in the compact form is read through the table of its held points.
HeldValues Know(VertexMap *map, std::size_t points)
{
    HeldValues known;
    if (!map || map->dimension < 1)
        return known;
    if (map->compact) {
        map->indexHeld();
        known.held = map;
        known.dim = static_cast<std::size_t>(map->dimension);
        return known;
    }
    known.values = map->values.data();
    known.present = map->present.data();
    known.dim = static_cast<std::size_t>(map->dimension);
    known.count = std::min(std::min(map->present.size(), map->values.size() / known.dim), points);
    known.count3 = known.dim == MAX_VALUE_COPY ? known.count : 0;
    return known;
}

const PointRecord *EditPointInfo(void *state, PointId point)
{
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Usable(edit, "pointInfo"))
        return nullptr;
    ++edit->roads.infoRecords;
    if (!PointIndex(edit, point, index, "pointInfo"))
        return nullptr;
    FillRecord(edit, index, edit->info);
    return &edit->info;
}

inline void PositionOf(const EditState *edit, std::size_t index, double position[3])
{
    const float *p = &edit->object->positions[3 * index];
    for (int k = 0; k < 3; ++k)
        position[k] = static_cast<double>(p[k]);
}

HOST_COLD void CheckedPointPosition(EditState *edit, std::size_t offset, double position[3])
{
    std::size_t index;
    if (!Offered(edit, LAST_BUILD_WITHOUT_FAST_SCANS, OFFER_POINT_POSITION, "pointPosition")) {
        position[0] = position[1] = position[2] = 0.0;
        return;
    }
    ++edit->roads.positionQueries;
    if (!OffsetIndex(edit, offset, index, "pointPosition")) {
        position[0] = position[1] = position[2] = 0.0;
        return;
    }
    PositionOf(edit, index, position);
}

void EditPointPosition(void *state, PointId point, double position[3])
{
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(edit, point);
    if (HOST_LIKELY(!edit->ended && edit->build > LAST_BUILD_WITHOUT_FAST_SCANS &&
                    index < edit->points)) {
        ++edit->roads.positionQueries;
        return PositionOf(edit, index, position);
    }
    CheckedPointPosition(edit, index, position);
}

// The handle of a map selected for reading: the map as the mesh views read
// it, so that the module may read its values through a view of the run.
static MapHandle ReadHandle(EditState *edit, uint32_t type, const std::string &name)
{
    for (auto &known : edit->readHandles)
        if (known->type == type && known->name == name)
            return reinterpret_cast<MapHandle>(known.get());
    edit->readHandles.push_back(std::make_unique<ViewMap>());
    ViewMap *known = edit->readHandles.back().get();
    known->type = type;
    known->name = name;
    known->values = Know(edit->object->findMap(type, name), edit->object->pointCount());
    known->generation = edit->impl->mapGeneration;
    return reinterpret_cast<MapHandle>(known);
}

// Whether `handle` is one that a selection for reading of this run handed out.
static bool HandedOut(const EditState *edit, MapHandle handle)
{
    for (const auto &other : edit->impl->edits)
        for (const auto &known : other->readHandles)
            if (reinterpret_cast<MapHandle>(known.get()) == handle)
                return true;
    return false;
}

MapHandle EditSelectMapForRead(void *state, MapHandle previous, uint32_t type, const char *name)
{
    EditState *edit = Edit(state);
    if (!Usable(edit, "selectMapForRead"))
        return nullptr;
    ++edit->roads.readSelections;
    if (previous) {
        // The commands pass none; a handle of this run is still the host's to take.
        ++edit->roads.previousHandles;
        if (!HandedOut(edit, previous))
            edit->impl->fault("selectMapForRead given a previous handle the host never handed out");
    }
    MapSlot *slot = SlotFor(edit, type, name, 0, false);
    // A map the edit itself creates does not exist for its reads.
    if (slot && !slot->existing)
        slot = nullptr;
    edit->readSlot = slot;
    edit->read = Know(slot ? slot->existing : nullptr, edit->object->pointCount());
    edit->lastSelected = slot;
    return slot ? ReadHandle(edit, type, slot->name) : nullptr;
}

HOST_COLD int CheckedReadMapValue(EditState *edit, std::size_t offset, float *value)
{
    std::size_t index;
    if (!Usable(edit, "readMapValue") || !OffsetIndex(edit, offset, index, "readMapValue"))
        return 0;
    if (edit->read.held)
        return ReadHeld(edit->read, index, value);
    return index < edit->read.count ? ReadKnown(edit->read, index, value) : 0;
}

int EditReadMapValue(void *state, PointId point, float *value)
{
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(edit, point);
    if (HOST_LIKELY(index < edit->read.count3))
        return ReadKnown3(edit->read, index, value);
    return CheckedReadMapValue(edit, index, value);
}

} // namespace edits
} // namespace host
