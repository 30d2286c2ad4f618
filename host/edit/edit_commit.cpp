// What an edit does when it ends: a kept edit's moves, values, new maps and removals put into the object.
#include <cstring>
#include <string>

#include "host/edit/edit_helpers.h"

namespace host {
namespace edits {

// Puts a slot's pending values into `map` (which holds at least the object's
// points); returns how many were put.
uint64_t ApplyPending(const MapSlot &slot, VertexMap &map, std::size_t n)
{
    std::size_t dim = static_cast<std::size_t>(map.dimension);
    const uint8_t *written = slot.pending.marks.data();
    const float *from = slot.pending.values.data();
    float *to = map.values.data();
    uint8_t *present = map.present.data();
    uint64_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % MARK_BLOCK == 0 && i + MARK_BLOCK <= n && MarkWord(written + i) == 0) {
            i += MARK_BLOCK - 1;
            continue;
        }
        if (!written[i])
            continue;
        CopyFloats(to + i * dim, from + i * dim, dim);
        present[i] = 1;
        ++count;
    }
    return count;
}

// Makes a slot's pending values the map's values: the points the edit did not
// write get the map's own values (`old`, or zeros when null, for a new map),
// so that the buffer can then take the map's place without a copy of the
// values written. Each run of points not written is filled at once.
void FillUnwritten(PendingBuffer &pending, const float *old, std::size_t n, std::size_t dim)
{
    const uint8_t *written = pending.marks.data();
    float *to = pending.values.data();
    std::size_t i = 0;
    while (i < n) {
        // Skip the points written.
        while (i + MARK_BLOCK <= n && MarkWord(written + i) == ALL_MARKED)
            i += MARK_BLOCK;
        while (i < n && written[i])
            ++i;
        std::size_t first = i;
        while (i + MARK_BLOCK <= n && MarkWord(written + i) == 0)
            i += MARK_BLOCK;
        while (i < n && !written[i])
            ++i;
        if (i == first)
            continue;
        if (old)
            std::memcpy(to + first * dim, old + first * dim, (i - first) * dim * sizeof(float));
        else
            std::memset(to + first * dim, 0, (i - first) * dim * sizeof(float));
    }
}

// Puts an edit's writes into a map the object already has; true when the
// map's values moved. When the edit wrote most of the map's points, the
// pending buffer (completed with the map's other values) becomes the map's
// storage and the old storage goes back with the pending buffer; otherwise
// the values written are copied in.
bool KeepWrites(MapSlot &slot, VertexMap &map, std::size_t n, RunRecord &record)
{
    std::size_t dim = static_cast<std::size_t>(map.dimension);
    PendingBuffer &pending = slot.pending;
    const bool wasCompact = map.compact; // taking the dense form moves the values too
    map.expand(n);
    if (map.values.size() == n * dim && map.present.size() == n && pending.values.size() == n * dim) {
        uint64_t written = CountNonZero(pending.marks.data(), n);
        if (written >= n - n / 4) {
            FillUnwritten(pending, map.values.data(), n, dim);
            map.values.swap(pending.values);
            uint8_t *present = map.present.data();
            const uint8_t *marks = pending.marks.data();
            for (std::size_t i = 0; i < n; ++i)
                present[i] |= marks[i];
            record.valuesWritten += written;
            return true;
        }
    }
    bool moved = wasCompact;
    // A map shorter than the object grows, which moves its values.
    if (map.values.size() < n * dim) {
        map.values.resize(n * dim, 0.0f);
        moved = true;
    }
    if (map.present.size() < n) {
        map.present.resize(n, 0);
        moved = true;
    }
    record.valuesWritten += ApplyPending(slot, map, n);
    return moved;
}

// Adds the map that an edit creates. Its pending buffer, with zeros where the
// edit wrote nothing, becomes the map's storage, so that a map made on a large
// object costs neither fresh memory nor a second pass.
VertexMap &AddWrittenMap(Object &object, MapSlot &slot, std::size_t n, RunRecord &record)
{
    std::size_t dim = static_cast<std::size_t>(slot.dimension);
    PendingBuffer &pending = slot.pending;
    if (!InUse(pending) || pending.values.size() != n * dim || pending.marks.size() != n)
        return object.addMap(slot.type, slot.name, slot.dimension);
    FillUnwritten(pending, nullptr, n, dim);
    record.valuesWritten += CountNonZero(pending.marks.data(), n);
    VertexMap map;
    map.type = slot.type;
    map.name = slot.name;
    map.dimension = slot.dimension;
    map.values.swap(pending.values);
    map.present.swap(pending.marks);
    object.maps.push_back(std::move(map));
    return object.maps.back();
}

// The layer of each point in [from, to) is marked as having moved points
// (each run of points of one layer marks it once); `last` is the layer marked
// last.
inline void MarkLayersMoved(Object &object, std::size_t from, std::size_t to, uint32_t &last)
{
    const uint32_t *layerOf = object.pointLayer.data();
    for (std::size_t i = from; i < to; ++i) {
        uint32_t layer = layerOf[i];
        if (layer == last)
            continue;
        last = layer;
        if (layer < object.layers.size())
            object.layers[layer].pointsMoved = true;
    }
}

// Puts an edit's moves into the object's positions; returns how many points moved.
uint64_t KeepMoves(const PendingBuffer &moves, Object &object, std::size_t n)
{
    const uint8_t *marks = moves.marks.data();
    const float *from = moves.values.data();
    float *to = object.positions.data();
    uint32_t last = UINT32_MAX; // no layer marked yet (no layer has that index)
    uint64_t moved = 0;
    auto keep = [&](std::size_t k) {
        if (!marks[k])
            return;
        Copy3(to + 3 * k, from + 3 * k);
        MarkLayersMoved(object, k, k + 1, last);
        ++moved;
    };
    std::size_t i = 0;
    // Blocks of points all moved or all still are taken at once.
    for (; i + MARK_BLOCK <= n; i += MARK_BLOCK) {
        uint64_t word = MarkWord(marks + i);
        if (word == ALL_MARKED) {
            std::memcpy(to + 3 * i, from + 3 * i, 3 * MARK_BLOCK * sizeof(float));
            MarkLayersMoved(object, i, i + MARK_BLOCK, last);
            moved += MARK_BLOCK;
        } else if (word != 0) {
            for (std::size_t k = i; k < i + MARK_BLOCK; ++k)
                keep(k);
        }
    }
    for (; i < n; ++i)
        keep(i);
    return moved;
}

void Commit(EditState *edit)
{
    Host::Impl &impl = *edit->impl;
    RunRecord &record = impl.record();
    Object &object = *edit->object;
    std::size_t n = object.pointCount();

    if (InUse(edit->moves))
        record.pointsMoved += KeepMoves(edit->moves, object, n);

    // Writes into maps the object already has, before any map is added or
    // removed (which moves the maps in memory).
    bool mapsMoved = false;
    for (auto &slot : edit->slots) {
        if (!slot->existing || slot->removed || !InUse(slot->pending))
            continue;
        VertexMap &map = *slot->existing;
        if (KeepWrites(*slot, map, n, record))
            mapsMoved = true;
        map.changed = true;
    }

    bool mapsChanged = mapsMoved;
    for (auto &slot : edit->slots) {
        if (slot->existing || slot->removed)
            continue;
        VertexMap &map = AddWrittenMap(object, *slot, n, record);
        map.changed = true;
        mapsChanged = true;
        // As in the modeller, a morph map made by an edit becomes the current one.
        if (slot->type == MAP_TYPE_MORF || slot->type == MAP_TYPE_SPOT)
            impl.host.state().setCurrentMorph(slot->type, slot->name);
    }

    for (auto &slot : edit->slots) {
        if (!slot->removed || !slot->existing)
            continue;
        for (auto it = object.maps.begin(); it != object.maps.end(); ++it) {
            if (it->type == slot->type && it->name == slot->name) {
                // Removing the current morph map leaves none current.
                ModellerState &state = impl.host.state();
                if (state.hasCurrentMorph() && state.currentMorphType == it->type &&
                    state.currentMorphName == it->name)
                    state.clearCurrentMorph();
                GiveBackStorage(impl, it->values, it->present);
                object.maps.erase(it);
                mapsChanged = true;
                break;
            }
        }
    }
    if (mapsChanged) {
        ++impl.mapGeneration;
        ForgetViewedMaps(impl);
    }
}

void ReleasePending(EditState *edit)
{
    // An ended edit's reads and writes take the checked way, which reports the late use.
    for (NamedSlot &named : edit->named)
        named.writableName = NOT_WRITABLE, named.values = nullptr, named.marks = nullptr;
    edit->read = HeldValues();
    edit->movedValues = nullptr, edit->movedMarks = nullptr;
    edit->selectedValues = nullptr, edit->selectedMarks = nullptr;
    GiveBackPending(*edit->impl, edit->moves);
    for (auto &slot : edit->slots)
        GiveBackPending(*edit->impl, slot->pending);
    // A scan in progress (the edit ended from its callback) still walks the order.
    if (edit->scans == 0)
        std::vector<uint32_t>().swap(edit->listingOrder);
}

// ---- the MeshEdit operations ----
//
// The per-point operations first try their common case (edit open, build
// offering the operation, identifier naming a point, map known) and hand
// everything else to their checked form, which reports the faults; the
// common case so needs no stack frame of its own.

void EditDone(void *state, int code, int selectionFlags)
{
    EditState *edit = Edit(state);
    Host::Impl &impl = *edit->impl;
    // The commands end their edits with flag 0: they leave the selection as it is.
    if (selectionFlags != 0)
        ReportBadArgument(impl, "done", "selection flags", selectionFlags);
    EditRecord &record = impl.record().edits[edit->recordIndex];
    ++record.endCount;
    if (edit->ended) {
        impl.fault("mesh edit ended twice");
        return;
    }
    edit->ended = true;
    FinishRecord(edit, record);
    record.endCode = code;
    record.endOrder = impl.nextOrder();
    if (impl.openEdit == edit)
        impl.openEdit = nullptr;
    if (code == EDIT_KEEP)
        Commit(edit);
    else if (code != EDIT_DISCARD)
        impl.fault("mesh edit ended with unknown code " + std::to_string(code) + " (discarded)");
    ReleasePending(edit);
}

} // namespace edits
} // namespace host
