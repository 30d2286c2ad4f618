// The records of the host's mesh edits and views, and the checks and copies their operations share.
//
// An edit never touches the object until it ends: moves and map writes go to
// pending buffers (taken at the first write of the edit, per map, never per
// point, from the buffers earlier edits gave back; their values are not
// cleared, since only entries marked written are ever read), map creations
// and removals are marks. On EDIT_KEEP they are applied together; on
// EDIT_DISCARD they are dropped and the object is exactly as before. Every
// read (positions, map values, map lookups) sees the object as it was when
// the edit began, never the edit's own pending writes.
//
// Point identifiers are valid for one mesh edit, and with the mesh views of
// the same run. An identifier is 64 bits: the high 32 the edit's sequence
// number in the run (its beginEdit call, counted from 1, refused ones
// included), the low 32 the object point index + 1 (objects have fewer than
// 2^32 - 1 points: a file is at most 4 GiB and a point takes 12 bytes).
// An edit accepts only its own identifiers (anything else, the null
// identifier and index + 1 alone included, is a host fault); a view accepts
// those of every edit of the run (a command lists points in one edit, writes
// in another, and reads views with the writing edit's identifiers), reading
// the low half only.
//
// A kept edit that creates a morph map makes it the current morph map (the
// last one created); one that removes the current morph map leaves none.
//
// Scan order: the foreground points (points of the foreground layers) in
// object order. For the listing edits (EDIT_SELECT_LISTING) the points are
// presented selected ones first, then the others, each group in object order
// (unless HostBehaviour::listingInObjectOrder asks for plain object order,
// as a host of the other kind has); the commands gather the selected points
// there, so that they hold on a host of either kind.
//
// The edit's operations live by what they hold: edit_state.cpp (beginning
// and ending an edit, the faults of misuse), edit_scans.cpp (the scans, the
// counts and the listing order), edit_reads.cpp (point records, positions and
// map reads), edit_writes.cpp (the write buffers: moves and map writes),
// edit_commit.cpp (what a kept edit puts into the object), mesh_view.cpp
// (the scene-objects mesh views).
#pragma once

#include <cstdint>
#include <cstring>

#include "host/host_impl.h"

// The per-point services check every call (edit still open, build offers the
// operation, identifier names a point); what they do when a check fails is
// kept out of line, so that the checks on the common path stay a few
// instructions.
#if defined(__GNUC__)
#define HOST_COLD __attribute__((cold, noinline))
#define HOST_NOINLINE __attribute__((noinline))
#define HOST_LIKELY(condition) __builtin_expect(!!(condition), 1)
#else
#define HOST_COLD
#define HOST_NOINLINE
#define HOST_LIKELY(condition) (condition)
#endif

namespace host {

// A map as an edit knows it: the object's map as at the edit's begin (or none
// when the edit creates it), with the edit's pending writes.
struct MapSlot {
    uint32_t type = 0;
    std::string name;
    int dimension = 0;
    VertexMap *existing = nullptr; // the object's map; null when the edit creates it
    bool removed = false;          // removeSelectedMap: removed on keep
    PendingBuffer pending;         // values, dimension per point, taken at the first write
};

constexpr int MAX_MAP_DIMENSION = 16;

// setMapValue names its map on every call, and commands write several maps
// point after point, in the same order on every point. The slots of the names
// used are kept by the address of the module's name text, in the order first
// used; a write tries the entry after the one found last, then that one
// again, so that it finds its slot at the first or second entry it compares
// (maps written in turn, or one map point after point), without a search by text (the
// text is still compared with the slot's name: the module may have put
// another name at that address).
constexpr std::size_t SHORT_NAME = 40; // bytes, NUL included
// What NamedSlot::writableName holds while its entry's writes take the
// checked way: an address no module passes (nor null, which a module may).
inline const char NOT_WRITABLE[1] = {};
struct NamedSlot {
    const char *name = nullptr; // the module's text as last passed
    uint32_t type = 0;
    MapSlot *slot = nullptr;
    // Once the slot's pending buffer is made and while the edit is open, for
    // a map of three floats per point: `name`, where its values and marks
    // are, and the slot's name (NOT_WRITABLE and null otherwise, which sends
    // the write the checked way).
    const char *writableName = NOT_WRITABLE;
    float *values = nullptr;
    uint8_t *marks = nullptr;
    NamedSlot *following = this; // the entry after this one, round to the first
    NamedSlot *preceding = this; // the entry before this one, round to the last
    // A copy of the slot's name, NUL included, when it fits (names that do
    // not take the checked way); compared here so that the short way keeps
    // to the registers a call may use freely.
    char text[SHORT_NAME] = {};
};
constexpr std::size_t NAMED_SLOTS = 16; // beyond that, entries are reused in turn
constexpr std::size_t MAX_VALUE_COPY = 3; // module value buffers are three floats

// Where a map's values are, for the reads of one map point after point: the
// points below `count` have a value slot and a presence mark (none when there
// is no map). Valid while the object's maps stay where they are: for an edit,
// its whole life; for a view, until a kept edit moves the maps (which makes
// the views forget them).
struct HeldValues {
    const float *values = nullptr;
    const uint8_t *present = nullptr;
    std::size_t count = 0;
    std::size_t dim = 0;
    std::size_t count3 = 0; // `count` for a map of three floats per point (the reads' short way), else 0
    const VertexMap *held = nullptr; // a map in the compact form, read through its table (count 0)
};

// A map handle that mesh views read: one a view found, or one an edit's
// selection for reading handed out (a handle of the run is good with every
// view of the run, as the modeller's are). When a kept edit moves the maps,
// the host forgets where their values were (none held), so that the next
// read finds the map again.
struct ViewMap {
    uint32_t type = 0;
    std::string name;
    HeldValues values;       // of the object's map of that type and name
    uint64_t generation = 0; // the host's map generation when `values` was found
};

struct EditState {
    MeshEdit edit{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    std::size_t points = 0;       // the object's point count, which no edit changes
    uintptr_t idBase = 0;         // the identifier of point 0 (IdBase of the edit's sequence number)
    std::size_t recordIndex = 0;
    int selectionCode = 0;
    uint32_t build = 0;           // the host build when the edit began
    bool ended = false;
    bool lateUseReported = false;
    unsigned unofferedReported = 0; // operations reported as not offered by the build
    unsigned lostReported = 0;      // write operations whose lost write was reported (LostWrite)
    uint32_t garbageResults = 0;    // writes answered with garbage (FaultPlan::garbageWriteResults)

    std::vector<uint8_t> foregroundLayer; // per layer index: 1 when in the foreground
    int everyPointForeground = -1;        // 1 when every point is in a foreground layer; -1 not yet known

    PendingBuffer moves;             // positions, taken at the first move
    // Where the moves' positions and marks are once taken, while the edit is
    // open (null otherwise, which sends movePoint the checked way).
    float *movedValues = nullptr;
    uint8_t *movedMarks = nullptr;

    std::vector<std::unique_ptr<MapSlot>> slots;
    NamedSlot named[NAMED_SLOTS];    // setMapValue's slots by name address
    std::size_t namedCount = 0;      // entries in use
    NamedSlot *namedNext = named;    // the entry after the one found or made last
    std::size_t namedReuse = 0;      // the entry to reuse when all are in use
    MapSlot *readSlot = nullptr;
    HeldValues read;                 // where the values of readSlot's map are
    MapSlot *writeSlot = nullptr;
    // Once writeSlot's pending buffer is made and while the edit is open, for
    // a map of three floats per point: where its values and marks are (null
    // otherwise, which sends setSelectedMapValue the checked way).
    float *selectedValues = nullptr;
    uint8_t *selectedMarks = nullptr;
    MapSlot *lastSelected = nullptr; // what removeSelectedMap removes
    std::vector<std::unique_ptr<ViewMap>> readHandles; // what selectMapForRead gave, by map

    PointRecord info{};              // storage of pointInfo's answer

    bool countsKnown = false;
    int foregroundCount = 0;
    int selectedCount = 0;
    std::vector<uint32_t> listingOrder; // listing edits: selected first, then the others
    int scans = 0;                      // scans in progress
    bool orderBuilt = false;
    bool listingFirst = false;          // a listing edit presenting the selected points first

    // The roads taken, copied into the edit's record when it ends; the writes
    // by name are the map writes less those by selection.
    EditRoads roads;
    // Map writes are the run's fallible calls of most number: the edit counts
    // them itself and adds them to the run's counters only when it must (at
    // a write the fault plan refuses, at another fallible call, at its end).
    // While the plan refuses none of the edit's writes, a write's short way
    // costs one increment; while it does, every write takes the checked way.
    uint64_t mapWrites = 0;              // map write calls of the edit (both styles)
    uint64_t mapWritesCounted = 0;       // of which added to the run's counters
    uint64_t nextRefusal = UINT64_MAX;   // the value of mapWrites at the write to refuse
    std::size_t writablePoints = 0;      // the short ways' point limit: `points`, or 0 while a refusal is planned
};

struct ViewState {
    MeshView view{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    std::size_t points = 0; // the object's point count, which no edit changes
    bool released = false;
    bool lateUseReported = false;
    uint64_t positionReads = 0; // basePosition calls, added to the run's record at its end
    std::vector<std::unique_ptr<ViewMap>> maps;
};

// The helpers of the edit and view operations (host/edit_*.cpp, host/edit/mesh_view.cpp).
namespace edits {

inline EditState *Edit(void *state) { return static_cast<EditState *>(state); }

// A fault for an argument the commands never pass (a layer code, a count
// mode, an end flag...): "<operation> given <what> <value>".
HOST_COLD void ReportBadArgument(Host::Impl &impl, const char *operation, const char *what, int value);

// The faults of misuse, reported once (edit_state.cpp); each returns false.
HOST_COLD bool ReportLateUse(Host::Impl &impl, bool &reported, const char *what, const char *operation);

// False when `ended`, with a fault reported once per edit or view.
inline bool StillOpen(Host::Impl &impl, bool ended, bool &reported, const char *what, const char *operation)
{
    if (HOST_LIKELY(!ended))
        return true;
    return ReportLateUse(impl, reported, what, operation);
}

inline bool Usable(EditState *edit, const char *operation)
{
    return StillOpen(*edit->impl, edit->ended, edit->lateUseReported, "mesh edit used after its end (",
                     operation);
}

// Operations that only newer builds offer, one bit each for reporting once.
enum NewerOperation : unsigned {
    OFFER_FAST_SCAN = 1u,
    OFFER_POINT_POSITION = 2u,
    OFFER_SELECT_FOR_WRITE = 4u,
    OFFER_SET_SELECTED = 8u,
    OFFER_REMOVE_SELECTED = 16u,
};

HOST_COLD bool ReportNotOffered(EditState *edit, uint32_t lastWithout, NewerOperation bit,
                                const char *operation);

// True when the edit is open and the host build offers `operation` (builds
// above `lastWithout`); else false, with a fault reported once per edit.
inline bool Offered(EditState *edit, uint32_t lastWithout, NewerOperation bit, const char *operation)
{
    if (!Usable(edit, operation))
        return false;
    if (HOST_LIKELY(edit->build > lastWithout))
        return true;
    return ReportNotOffered(edit, lastWithout, bit, operation);
}

HOST_COLD void ReportInvalidPoint(Host::Impl &impl, const char *user);

// The write operations, one bit each for reporting a lost write once per edit.
enum WriteOperation : unsigned {
    WRITE_MOVE_POINT = 1u,
    WRITE_SET_MAP_VALUE = 2u,
    WRITE_SELECT_FOR_WRITE = 4u,
    WRITE_SET_SELECTED = 8u,
};

// A write the host refused or lost (the fault plan's refusal, or a call that
// breaks the contract: a wrong dimension, no value, no map selected for
// writing). The module cannot see it, so it is a host fault naming the
// operation, the point (object index; SIZE_MAX for none) and why, reported
// once per edit and operation; every one is counted in the edit's roads.
// Returns 1, the host's own result for a write not done.
HOST_COLD int LostWrite(EditState *edit, WriteOperation operation, std::size_t index, const std::string &why);
// "'MORF' \"name\"", for the faults.
HOST_COLD std::string MapText(uint32_t type, const char *name);

static_assert(sizeof(uintptr_t) == 8, "point identifiers hold an edit's sequence number in their high 32 bits");
constexpr unsigned ID_SEQUENCE_SHIFT = 32;

// The identifier of point 0 in the edit of sequence number `sequence`; the
// edit subtracts it from an identifier to find the point index.
inline uintptr_t IdBase(uint64_t sequence) { return (static_cast<uintptr_t>(sequence) << ID_SEQUENCE_SHIFT) + 1; }

inline PointId IdOf(const EditState *edit, std::size_t index)
{
    return reinterpret_cast<PointId>(edit->idBase + index);
}

// What an identifier of `edit` indexes: one subtraction; an identifier of
// another edit (or null) gives an index far beyond any point count, so one
// comparison with the point count refuses it.
inline std::size_t PointOffset(const EditState *edit, PointId point)
{
    return reinterpret_cast<uintptr_t>(point) - edit->idBase;
}

// The object point index of an identifier of `edit` (its PointOffset), or
// false with a fault naming `operation` when the identifier names no point of
// the edit. The short ways pass the checked ways the offset rather than the
// identifier, so that the subtraction may overwrite it.
inline bool OffsetIndex(EditState *edit, std::size_t offset, std::size_t &index, const char *operation)
{
    if (!HOST_LIKELY(offset < edit->points)) {
        ReportInvalidPoint(*edit->impl, operation);
        return false;
    }
    index = offset;
    return true;
}

inline bool PointIndex(EditState *edit, PointId point, std::size_t &index, const char *operation)
{
    return OffsetIndex(edit, PointOffset(edit, point), index, operation);
}

// What the low half of an identifier indexes, whichever edit gave it (the
// mesh views); 0 there wraps around to 2^32 - 1, beyond any point count.
// The views leave the high half unchecked: one subtraction and one compare
// per read, as before identifiers named their edit.
inline std::size_t ViewPointOffset(PointId point)
{
    return static_cast<uint32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(point)) - 1u);
}

inline bool Foreground(const EditState *edit, std::size_t index)
{
    uint32_t layer = edit->object->pointLayer[index];
    return layer < edit->foregroundLayer.size() && edit->foregroundLayer[layer];
}

inline bool Selected(const EditState *edit, std::size_t index)
{
    return edit->impl->host.state().isSelected(index);
}

// Marks (selection, pending writes) are read eight at a time: a word of
// eight marks all clear or all set is handled at once.
constexpr std::size_t MARK_BLOCK = 8;
constexpr uint64_t ALL_MARKED = 0x0101010101010101ull;

inline uint64_t MarkWord(const uint8_t *marks)
{
    uint64_t word;
    std::memcpy(&word, marks, sizeof word);
    return word;
}

// Number of nonzero bytes among the first n of `marks` (edit_scans.cpp).
std::size_t CountNonZero(const uint8_t *marks, std::size_t n);

HOST_COLD void CopyManyFloats(float *to, const float *from, std::size_t dim);

// Copies three floats as one 8-byte and one 4-byte move. Values pass between
// host and module in three-float buffers that the other side reads at once,
// often the first two floats with one 8-byte load; a processor forwards such
// a load from an 8-byte store, but from two 4-byte stores only once they have
// reached the cache, which costs more than the whole copy.
inline void Copy3(float *to, const float *from)
{
    uint64_t pair;
    std::memcpy(&pair, from, sizeof pair);
    float last = from[2];
    std::memcpy(to, &pair, sizeof pair);
    to[2] = last;
}

// Copies `dim` floats; morph values (three) without a call.
inline void CopyFloats(float *to, const float *from, std::size_t dim)
{
    if (dim == 3)
        Copy3(to, from);
    else
        CopyManyFloats(to, from, dim);
}

inline bool InUse(const PendingBuffer &buffer) { return !buffer.marks.empty(); }

// The write buffers and the edit's map slots (edit_writes.cpp).
HOST_COLD void TakePending(Host::Impl &impl, PendingBuffer &buffer, std::size_t floats, std::size_t points);
void GiveBackPending(Host::Impl &impl, PendingBuffer &buffer);
void GiveBackStorage(Host::Impl &impl, std::vector<float> &values, std::vector<uint8_t> &present);
HOST_COLD void StartPending(EditState *edit, MapSlot *slot);
MapSlot *SlotFor(EditState *edit, uint32_t type, const char *name, int dimension, bool create);

// Counts a map write call of `edit` (edit_state.cpp); true when the fault
// plan refuses it.
HOST_COLD bool RefuseMapWrite(EditState *edit);
inline bool MapWriteRefused(EditState *edit)
{
    if (HOST_LIKELY(++edit->mapWrites != edit->nextRefusal))
        return false;
    return RefuseMapWrite(edit);
}

// The edit's record takes its roads, and its writes are counted, when it ends.
void FinishRecord(EditState *edit, EditRecord &record);

// Writes into a slot whose pending buffer is made.
inline void WritePending(MapSlot *slot, std::size_t index, const float *value)
{
    std::size_t dim = static_cast<std::size_t>(slot->dimension);
    CopyFloats(slot->pending.values.data() + index * dim, value, dim);
    slot->pending.marks[index] = 1;
}

inline int WriteValue(EditState *edit, MapSlot *slot, std::size_t index, const float *value)
{
    if (!value)
        return 1;
    if (!InUse(slot->pending))
        StartPending(edit, slot);
    WritePending(slot, index, value);
    return 0;
}

// Where the values of `map` (or null) of an object of `points` points are (edit_reads.cpp).
HeldValues Know(VertexMap *map, std::size_t points);

// The value of a point below `known.count` into a module's three-float
// buffer (components the map lacks read 0); 1 when the point holds one.
inline int ReadKnown(const HeldValues &known, std::size_t index, float *value)
{
    if (!known.present[index])
        return 0;
    if (value) {
        const float *from = known.values + index * known.dim;
        if (known.dim >= MAX_VALUE_COPY) {
            Copy3(value, from);
        } else {
            for (std::size_t k = 0; k < MAX_VALUE_COPY; ++k)
                value[k] = k < known.dim ? from[k] : 0.0f;
        }
    }
    return 1;
}

// The same for a point of a map in the compact form (`known.held`).
inline int ReadHeld(const HeldValues &known, std::size_t index, float *value)
{
    const float *from = known.held->valueAt(index);
    if (!from)
        return 0;
    if (value)
        for (std::size_t k = 0; k < MAX_VALUE_COPY; ++k)
            value[k] = k < known.dim ? from[k] : 0.0f;
    return 1;
}

// The same for a point below `known.count3`.
inline int ReadKnown3(const HeldValues &known, std::size_t index, float *value)
{
    if (!known.present[index])
        return 0;
    if (value)
        Copy3(value, known.values + MAX_VALUE_COPY * index);
    return 1;
}

// The record of a point as the older scan and pointInfo give it (edit_scans.cpp).
void FillRecord(EditState *edit, std::size_t index, PointRecord &record);
// Gives back an ended edit's buffers (edit_commit.cpp).
void ReleasePending(EditState *edit);
// Makes the views find their maps again after a kept edit moved them (mesh_view.cpp).
void ForgetViewedMaps(Host::Impl &impl);

// The MeshEdit operations, by the file that holds them.
void EditDone(void *state, int code, int selectionFlags);                         // edit_commit.cpp
int EditPointCount(void *state, int layerCode, int mode);                          // edit_scans.cpp
int EditPointScan(void *state, PointScanFunc scan, void *data, int layerCode);
int EditFastPointScan(void *state, FastPointScanFunc scan, void *data, int layerCode, int selectedOnly);
const PointRecord *EditPointInfo(void *state, PointId point);                      // edit_reads.cpp
void EditPointPosition(void *state, PointId point, double position[3]);
MapHandle EditSelectMapForRead(void *state, MapHandle previous, uint32_t type, const char *name);
int EditReadMapValue(void *state, PointId point, float *value);
int EditMovePoint(void *state, PointId point, const double position[3]);           // edit_writes.cpp
int EditSetMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension,
                    const float *value);
MapHandle EditSelectMapForWrite(void *state, const char *name, uint32_t type, int dimension);
int EditSetSelectedMapValue(void *state, PointId point, void *polygon, const float *value);
int EditRemoveSelectedMap(void *state);
// Puts the fault plan's garbageWriteResults wrappers in place of the writes (edit_writes.cpp).
void AnswerWritesWithGarbage(MeshEdit &mesh);

} // namespace edits
} // namespace host
