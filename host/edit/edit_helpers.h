// The helpers of the edit and view operations (edit_*.cpp, mesh_view.cpp):
// the checks every call makes and the faults of misuse, point identifiers
// and the indices they give, marks read eight at a time, value copies, the
// write buffers and the reads of held values, and the MeshEdit operations by
// the file that holds them.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/edit/edit_state.h"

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
