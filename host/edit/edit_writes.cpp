// The edit's write buffers and map slots: moves, map writes by name and into the map selected for writing, removals.
#include <cstring>
#include <memory>

#include "host/edit/edit_helpers.h"
#include "host/service_guard.h"

namespace host {
namespace edits {

MapSlot *FindSlot(EditState *edit, uint32_t type, const char *name)
{
    for (auto &slot : edit->slots)
        if (slot->type == type && slot->name == name)
            return slot.get();
    return nullptr;
}

// The slot of (type, name), made when the object has the map or when
// `create` is set; null when the map is missing and not to be created, or
// when `dimension` (nonzero) disagrees with the map's.
MapSlot *SlotFor(EditState *edit, uint32_t type, const char *name, int dimension, bool create)
{
    if (!name)
        return nullptr;
    MapSlot *slot = FindSlot(edit, type, name);
    if (!slot) {
        VertexMap *existing = edit->object->findMap(type, name);
        if (!existing && !create)
            return nullptr;
        if (!existing && (dimension < 1 || dimension > MAX_MAP_DIMENSION))
            return nullptr;
        auto made = std::make_unique<MapSlot>();
        made->type = type;
        made->name = name;
        made->existing = existing;
        made->dimension = existing ? existing->dimension : dimension;
        slot = made.get();
        edit->slots.push_back(std::move(made));
    }
    if (dimension != 0 && dimension != slot->dimension)
        return nullptr;
    return slot;
}

constexpr std::size_t MAX_SPARE_BUFFERS = 16;

// A pending buffer of `floats` values and `points` marks (none set), from the
// spare ones when one is large enough (one of that very size first, which a
// kept edit can later hand to a map as it is). Once per edit and map.
HOST_COLD void TakePending(Host::Impl &impl, PendingBuffer &buffer, std::size_t floats, std::size_t points)
{
    std::vector<PendingBuffer> &spare = impl.spareBuffers;
    std::size_t best = spare.size();
    for (std::size_t i = 0; i < spare.size(); ++i) {
        std::size_t size = spare[i].values.size();
        if (size == floats) {
            best = i;
            break;
        }
        if (size > floats && (best == spare.size() || size < spare[best].values.size()))
            best = i;
    }
    if (best < spare.size()) {
        buffer = std::move(spare[best]);
        spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(best));
    }
    // Shrinking keeps the storage; growing (no spare was large enough) makes it.
    buffer.values.resize(floats);
    buffer.marks.assign(points, 0);
}

// Gives a buffer back to the spare ones (or to the system when there are enough).
void GiveBackPending(Host::Impl &impl, PendingBuffer &buffer)
{
    if (buffer.values.capacity() == 0)
        return;
    buffer.marks.clear();
    if (impl.spareBuffers.size() < MAX_SPARE_BUFFERS)
        impl.spareBuffers.push_back(std::move(buffer));
    buffer = PendingBuffer();
}

// Gives the storage of a map that is going away to the spare buffers.
void GiveBackStorage(Host::Impl &impl, std::vector<float> &values, std::vector<uint8_t> &present)
{
    PendingBuffer spare;
    spare.values.swap(values);
    spare.marks.swap(present);
    GiveBackPending(impl, spare);
}

HOST_COLD void StartPending(EditState *edit, MapSlot *slot)
{
    std::size_t n = edit->object->pointCount();
    TakePending(*edit->impl, slot->pending, n * static_cast<std::size_t>(slot->dimension), n);
}

// Stored at the object's precision.
inline void PutMove(float *to, const double position[3])
{
    for (int k = 0; k < 3; ++k)
        to[k] = static_cast<float>(position[k]);
}

HOST_COLD int CheckedMovePoint(EditState *edit, std::size_t offset, const double position[3])
{
    std::size_t index;
    if (!Usable(edit, "movePoint") || !OffsetIndex(edit, offset, index, "movePoint"))
        return 1;
    if (!position)
        return LostWrite(edit, WRITE_MOVE_POINT, index, "no position given");
    if (!InUse(edit->moves)) {
        TakePending(*edit->impl, edit->moves, edit->points * 3, edit->points);
        edit->movedValues = edit->moves.values.data();
        edit->movedMarks = edit->moves.marks.data();
    }
    PutMove(&edit->moves.values[3 * index], position);
    edit->moves.marks[index] = 1;
    return 0;
}

// The common case: the moves' buffer taken (which also means the edit is
// open), a point of the object and a position.
int EditMovePoint(void *state, PointId point, const double position[3])
{
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(edit, point);
    if (HOST_LIKELY(edit->movedMarks && index < edit->points && position)) {
        PutMove(edit->movedValues + 3 * index, position);
        edit->movedMarks[index] = 1;
        return 0;
    }
    return CheckedMovePoint(edit, index, position);
}

// Notes `entry` as the one found or made last.
inline void FoundNamed(EditState *edit, NamedSlot *entry) { edit->namedNext = entry->following; }

// The entry of a name address and type, looking from the one after the
// entry found last (the next map of the same round of writes), round to that one.
inline NamedSlot *FindNamed(EditState *edit, uint32_t type, const char *name)
{
    NamedSlot *entry = edit->namedNext;
    for (std::size_t looked = 0; looked < edit->namedCount; ++looked, entry = entry->following) {
        if (entry->name == name && entry->type == type) {
            FoundNamed(edit, entry);
            return entry;
        }
    }
    return nullptr;
}

HOST_COLD NamedSlot *NewNamed(EditState *edit)
{
    std::size_t at;
    if (edit->namedCount < NAMED_SLOTS) {
        at = edit->namedCount++;
        for (std::size_t i = 0; i < edit->namedCount; ++i) {
            NamedSlot *following = &edit->named[i + 1 < edit->namedCount ? i + 1 : 0];
            edit->named[i].following = following;
            following->preceding = &edit->named[i];
        }
    } else {
        at = edit->namedReuse;
        edit->namedReuse = (at + 1) % NAMED_SLOTS;
    }
    NamedSlot *entry = &edit->named[at];
    entry->writableName = NOT_WRITABLE;
    entry->values = nullptr;
    entry->marks = nullptr;
    FoundNamed(edit, entry);
    return entry;
}

// `text` equals the C text `name` (map names hold no NUL). Compared here
// rather than by a library call, which would give the write a stack frame.
inline bool SameText(const char *text, const char *name)
{
    for (std::size_t k = 0; text[k] == name[k]; ++k)
        if (!text[k])
            return true;
    return false;
}

// Lets later writes of `named`'s map take the short way (see NamedSlot).
inline void KnowWritable(NamedSlot *named)
{
    MapSlot *slot = named->slot;
    bool ready = slot->dimension == 3 && InUse(slot->pending) && slot->name.size() < SHORT_NAME;
    named->writableName = ready ? named->name : NOT_WRITABLE;
    named->values = ready ? slot->pending.values.data() : nullptr;
    named->marks = ready ? slot->pending.marks.data() : nullptr;
    if (ready)
        std::memcpy(named->text, slot->name.c_str(), slot->name.size() + 1);
}

// Why a slot for (type, name) of `dimension` cannot be had: the map's own
// dimension differs, or a new map's is out of range.
HOST_COLD std::string WrongDimension(EditState *edit, uint32_t type, const char *name, int dimension)
{
    const MapSlot *slot = FindSlot(edit, type, name);
    const VertexMap *existing = edit->object->findMap(type, name);
    const int own = slot ? slot->dimension : existing ? existing->dimension : 0;
    if (own)
        return "dimension " + std::to_string(dimension) + " given for " + MapText(type, name) + " of dimension " +
               std::to_string(own);
    return "dimension " + std::to_string(dimension) + " given for the new map " + MapText(type, name) +
           " (1 to " + std::to_string(MAX_MAP_DIMENSION) + ")";
}

// Every write that is not to the map after the last one written, and every
// fault, comes here.
HOST_NOINLINE int CheckedSetMapValue(EditState *edit, std::size_t offset, uint32_t type, const char *name,
                                     int dimension, const float *value)
{
    std::size_t index;
    if (!Usable(edit, "setMapValue"))
        return 1;
    const bool refused = MapWriteRefused(edit);
    if (!OffsetIndex(edit, offset, index, "setMapValue"))
        return 1;
    if (refused)
        return LostWrite(edit, WRITE_SET_MAP_VALUE, index, "refused by the fault plan, in " + MapText(type, name));
    if (!name)
        return LostWrite(edit, WRITE_SET_MAP_VALUE, index, "no map name given");
    if (!value)
        return LostWrite(edit, WRITE_SET_MAP_VALUE, index, "no value given, for " + MapText(type, name));
    NamedSlot *named = FindNamed(edit, type, name);
    // The text is compared too: the module may have put another name at that address.
    MapSlot *slot = named ? named->slot : nullptr;
    if (!slot || !SameText(slot->name.c_str(), name)) {
        slot = SlotFor(edit, type, name, dimension, true);
        if (!slot)
            return LostWrite(edit, WRITE_SET_MAP_VALUE, index, WrongDimension(edit, type, name, dimension));
        if (!named)
            named = NewNamed(edit);
        named->name = name;
        named->type = type;
        named->slot = slot;
    } else if (dimension != slot->dimension) {
        return LostWrite(edit, WRITE_SET_MAP_VALUE, index, WrongDimension(edit, type, name, dimension));
    }
    int result = WriteValue(edit, slot, index, value);
    KnowWritable(named);
    return result;
}

// Whether a write of a value of `dimension` floats for the point at `index`
// in the map of (type, name) can take the short way through `entry`: its map
// of three floats per point already written in this edit
// (NamedSlot::writableName set, which also means the edit is open), a point
// of the object and a value.
inline bool WritesShort(const EditState *edit, const NamedSlot *entry, uint32_t type, const char *name,
                        int dimension, std::size_t index, const float *value)
{
    return entry->writableName == name && entry->type == type && dimension == 3 && SameText(entry->text, name) &&
           index < edit->writablePoints && value;
}

inline int WriteShort(EditState *edit, const NamedSlot *entry, std::size_t index, const float *value)
{
    ++edit->mapWrites;
    edit->namedNext = entry->following;
    float *to = entry->values + 3 * index;
    Copy3(to, value);
    entry->marks[index] = 1;
    return 0;
}

// The common cases: the map after the one written last (maps written in
// turn), or that one again (one map written point after point), taking the
// short way.
int EditSetMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension,
                    const float *value)
{
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(edit, point);
    const NamedSlot *entry = edit->namedNext;
    if (HOST_LIKELY(WritesShort(edit, entry, type, name, dimension, index, value)))
        return WriteShort(edit, entry, index, value);
    entry = entry->preceding;
    if (WritesShort(edit, entry, type, name, dimension, index, value))
        return WriteShort(edit, entry, index, value);
    return CheckedSetMapValue(edit, index, type, name, dimension, value);
}

// Lets later writes into the map selected for writing take the short way
// when they can (see EditState::selectedValues).
inline void KnowSelectedWritable(EditState *edit)
{
    MapSlot *slot = edit->writeSlot;
    bool ready = slot && slot->dimension == 3 && InUse(slot->pending);
    edit->selectedValues = ready ? slot->pending.values.data() : nullptr;
    edit->selectedMarks = ready ? slot->pending.marks.data() : nullptr;
}

MapHandle EditSelectMapForWrite(void *state, const char *name, uint32_t type, int dimension)
{
    EditState *edit = Edit(state);
    if (!Offered(edit, LAST_BUILD_WITHOUT_MAP_WRITES, OFFER_SELECT_FOR_WRITE, "selectMapForWrite"))
        return nullptr;
    ++edit->roads.writeSelections;
    // The fault plan's "none given": the earlier selection is no more either,
    // and the writes into it will be lost.
    MapSlot *slot = nullptr;
    if (edit->impl->host.fallibleCallFails(FallibleCall::WriteSelection))
        LostWrite(edit, WRITE_SELECT_FOR_WRITE, SIZE_MAX, "refused by the fault plan, for " + MapText(type, name));
    else if (!name)
        LostWrite(edit, WRITE_SELECT_FOR_WRITE, SIZE_MAX, "no map name given");
    else if (!(slot = SlotFor(edit, type, name, dimension, true)))
        LostWrite(edit, WRITE_SELECT_FOR_WRITE, SIZE_MAX, WrongDimension(edit, type, name, dimension));
    edit->writeSlot = slot;
    KnowSelectedWritable(edit);
    if (slot)
        edit->lastSelected = slot;
    return reinterpret_cast<MapHandle>(slot);
}

HOST_COLD int CheckedSetSelectedMapValue(EditState *edit, std::size_t offset, const float *value)
{
    std::size_t index;
    if (!Offered(edit, LAST_BUILD_WITHOUT_MAP_WRITES, OFFER_SET_SELECTED, "setSelectedMapValue"))
        return 1;
    ++edit->roads.writesBySelection;
    const bool refused = MapWriteRefused(edit);
    if (!OffsetIndex(edit, offset, index, "setSelectedMapValue"))
        return 1;
    if (refused)
        return LostWrite(edit, WRITE_SET_SELECTED, index, "refused by the fault plan");
    if (!edit->writeSlot)
        return LostWrite(edit, WRITE_SET_SELECTED, index, "no map selected for writing");
    if (!value)
        return LostWrite(edit, WRITE_SET_SELECTED, index, "no value given");
    int result = WriteValue(edit, edit->writeSlot, index, value);
    KnowSelectedWritable(edit);
    return result;
}

// The common case: a map of three floats per point selected and already
// written in this edit (EditState::selectedValues set, which also means the
// edit is open and the build offers the operation), a point of the object
// and a value.
int EditSetSelectedMapValue(void *state, PointId point, void *polygon, const float *value)
{
    (void)polygon;
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(edit, point);
    if (HOST_LIKELY(edit->selectedMarks && index < edit->writablePoints && value)) {
        ++edit->mapWrites;
        ++edit->roads.writesBySelection;
        Copy3(edit->selectedValues + 3 * index, value);
        edit->selectedMarks[index] = 1;
        return 0;
    }
    return CheckedSetSelectedMapValue(edit, index, value);
}

int EditRemoveSelectedMap(void *state)
{
    EditState *edit = Edit(state);
    if (!Offered(edit, LAST_BUILD_WITHOUT_MAP_WRITES, OFFER_REMOVE_SELECTED, "removeSelectedMap") ||
        !edit->lastSelected)
        return 1;
    edit->lastSelected->removed = true;
    return 0;
}

// The fault plan's garbageWriteResults: each write does its work and answers
// a nonzero value of no meaning (changing from call to call), the selection
// for writing answers null, as a host whose interface gives them no result may.
namespace {

int GarbageResult(EditState *edit) { return static_cast<int>(0x5A5A0000u | (++edit->garbageResults & 0xFFFFu)); }

int GarbageMovePoint(void *state, PointId point, const double position[3])
{
    EditMovePoint(state, point, position);
    return GarbageResult(Edit(state));
}

int GarbageSetMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension, const float *value)
{
    EditSetMapValue(state, point, type, name, dimension, value);
    return GarbageResult(Edit(state));
}

MapHandle GarbageSelectMapForWrite(void *state, const char *name, uint32_t type, int dimension)
{
    EditSelectMapForWrite(state, name, type, dimension);
    return nullptr;
}

int GarbageSetSelectedMapValue(void *state, PointId point, void *polygon, const float *value)
{
    EditSetSelectedMapValue(state, point, polygon, value);
    return GarbageResult(Edit(state));
}

int GarbageRemoveSelectedMap(void *state)
{
    EditRemoveSelectedMap(state);
    return GarbageResult(Edit(state));
}

} // namespace

void AnswerWritesWithGarbage(MeshEdit &mesh)
{
    mesh.movePoint = Guarded<GarbageMovePoint>;
    mesh.setMapValue = Guarded<GarbageSetMapValue>;
    mesh.selectMapForWrite = Guarded<GarbageSelectMapForWrite>;
    mesh.setSelectedMapValue = Guarded<GarbageSetSelectedMapValue>;
    mesh.removeSelectedMap = Guarded<GarbageRemoveSelectedMap>;
}

} // namespace edits
} // namespace host
