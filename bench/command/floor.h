// The call floor of a command: a loop over the same points that makes the
// same host calls per point as the command (the same signatures, through the
// records' function pointers, which the compiler cannot see through), each
// doing the least a correct host must: the index of a point into dense
// arrays and its bound check, the presence mark, the copy, and for a write
// that names its map the check of that name (text included: a module may put
// another name at the same address). Around them the loops of the command's
// bench file put the command's arithmetic, as its flat loop has it.
//
// A command's time over its floor's is what the host and the module spend
// beyond what the prescribed calls cost; over its flat loop's, what the calls
// cost as well. The floor's writes go to pending buffers as an edit's do
// (their marks cleared before each pass, as a fresh edit has them); it ends
// no edit, so the commit of the writes is not part of it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/object.h"
#include "platform/mesh_edit.h"
#include "platform/scene_objects.h"

namespace bench {

// One map as a host keeps it (values and presence per point) and an edit's
// pending writes into it.
struct FloorMap {
    const float *values = nullptr;
    const uint8_t *present = nullptr;
    std::vector<float> written;
    std::vector<uint8_t> marks;
    uint32_t type = 0;
    const char *name = nullptr; // the text a write named it by, last seen
    char text[40] = {};         // the map's name (the bench's names are short)
    FloorMap *following = nullptr; // the map written after this one, round to the first
};

// The host of the floor: the object's positions and maps, the moves, and the
// records the loops call through.
struct FloorHost {
    MeshView view{};
    MeshEdit edit{};
    std::size_t points = 0;
    const float *positions = nullptr;
    std::vector<float> moved;
    std::vector<uint8_t> movedMarks;
    std::vector<std::unique_ptr<FloorMap>> maps;
    std::vector<FloorMap *> named; // the maps written by name, in the order first written
    FloorMap *last = nullptr;     // named writes: the map written last
    FloorMap *next = nullptr;     // and the one after it
    FloorMap *readMap = nullptr;  // the edit's map selected for reading
    FloorMap *writeMap = nullptr; // the edit's map selected for writing
    std::vector<PointId> ids;     // the points, as a scan hands them out

    // The base shape (three floats per point) and the maps the loops read and write.
    FloorHost(const std::vector<float> &basePositions, const std::vector<const host::VertexMap *> &viewed);

    // The handle of viewed map k (as a view's findMap gives it).
    MapHandle handle(int k) const { return reinterpret_cast<MapHandle>(maps[std::size_t(k)].get()); }
    const FloorMap &map(int k) const { return *maps[std::size_t(k)]; }
    // Clears every pending mark, as a fresh edit starts.
    void clearPending();
};

// The records as the loops see them: through a pointer the compiler knows
// nothing about, so that every call goes through its function pointer.
template <typename Record>
Record *Opaque(Record *record)
{
    benchmark::DoNotOptimize(record);
    benchmark::ClobberMemory();
    return record;
}

// Points are identified as a host's are: index + 1 in the low 32 bits, the
// edit in the high ones.
inline std::size_t FloorIndex(PointId point)
{
    return static_cast<uint32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(point)) - 1u);
}

inline void FloorCopy3(float *to, const float *from)
{
    uint64_t pair;
    std::memcpy(&pair, from, sizeof pair);
    const float last = from[2];
    std::memcpy(to, &pair, sizeof pair);
    to[2] = last;
}

inline FloorHost *FloorOf(void *state) { return static_cast<FloorHost *>(state); }
inline FloorHost *FloorOf(MeshView *view) { return static_cast<FloorHost *>(view->priv); }

// ---- the view's and the edit's per-point operations ----

inline void FloorBasePosition(MeshView *view, PointId point, float position[3])
{
    const FloorHost *h = FloorOf(view);
    const std::size_t i = FloorIndex(point);
    if (i < h->points)
        FloorCopy3(position, h->positions + 3 * i);
}

inline int FloorMapValue(MeshView *view, PointId point, float *value, MapHandle map)
{
    const FloorHost *h = FloorOf(view);
    const FloorMap *m = reinterpret_cast<const FloorMap *>(map);
    const std::size_t i = FloorIndex(point);
    if (i >= h->points || !m->present[i])
        return 0;
    FloorCopy3(value, m->values + 3 * i);
    return 1;
}

inline void FloorPointPosition(void *state, PointId point, double position[3])
{
    const FloorHost *h = FloorOf(state);
    const std::size_t i = FloorIndex(point);
    if (i >= h->points)
        return;
    const float *p = h->positions + 3 * i;
    position[0] = p[0];
    position[1] = p[1];
    position[2] = p[2];
}

inline int FloorMovePoint(void *state, PointId point, const double position[3])
{
    FloorHost *h = FloorOf(state);
    const std::size_t i = FloorIndex(point);
    if (i >= h->points)
        return 1;
    float *to = h->moved.data() + 3 * i;
    to[0] = static_cast<float>(position[0]);
    to[1] = static_cast<float>(position[1]);
    to[2] = static_cast<float>(position[2]);
    h->movedMarks[i] = 1;
    return 0;
}

inline int FloorReadMapValue(void *state, PointId point, float *value)
{
    const FloorHost *h = FloorOf(state);
    const FloorMap *m = h->readMap;
    const std::size_t i = FloorIndex(point);
    if (i >= h->points || !m->present[i])
        return 0;
    FloorCopy3(value, m->values + 3 * i);
    return 1;
}

inline bool FloorSameText(const char *text, const char *name)
{
    for (std::size_t k = 0; text[k] == name[k]; ++k)
        if (!text[k])
            return true;
    return false;
}

// A write naming another map than the one after the map written last: that
// map again (one map written point after point), else the map found by its
// text, which joins the round of the maps written (out of line: the loops
// write their maps in turn).
int FloorSetOtherMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension,
                          const float *value);

inline int FloorSetMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension,
                            const float *value)
{
    FloorHost *h = FloorOf(state);
    const std::size_t i = FloorIndex(point);
    FloorMap *m = h->next;
    if (m->name == name && m->type == type && dimension == 3 && i < h->points && FloorSameText(m->text, name)) {
        h->last = m;
        h->next = m->following;
        FloorCopy3(m->written.data() + 3 * i, value);
        m->marks[i] = 1;
        return 0;
    }
    return FloorSetOtherMapValue(state, point, type, name, dimension, value);
}

inline int FloorSetSelectedMapValue(void *state, PointId point, void *polygon, const float *value)
{
    (void)polygon;
    FloorHost *h = FloorOf(state);
    FloorMap *m = h->writeMap;
    const std::size_t i = FloorIndex(point);
    if (i >= h->points)
        return 1;
    FloorCopy3(m->written.data() + 3 * i, value);
    m->marks[i] = 1;
    return 0;
}

// The fast scan over the points (all of them are selected).
inline int FloorFastPointScan(void *state, FastPointScanFunc scan, void *data, int layerCode, int selectedOnly)
{
    (void)layerCode;
    (void)selectedOnly;
    const FloorHost *h = FloorOf(state);
    int result = SCAN_CONTINUE;
    for (PointId id : h->ids)
        if ((result = scan(data, id)) == SCAN_STOP)
            break;
    return result;
}

// The floor of a point list's collection: the scan's callback per point, as
// the module's collectors take it (into `list`, up to `capacity`).
struct FloorCollector {
    PointId *list;
    std::size_t count;
    std::size_t capacity;
};
int FloorCollect(void *data, PointId point);
std::size_t FloorCollectPoints(MeshEdit *edit, PointId *list, std::size_t capacity);

} // namespace bench
