// The host of the call floor (see floor.h): its records, its maps and what
// its per-point operations leave out of line.
#include "bench/command/floor.h"

namespace bench {

// Positions, map values and presence are borrowed, not copied, so the source vectors must outlive
// this host and keep their storage. Both records point back at this object, so it must stay at its
// address.
FloorHost::FloorHost(const std::vector<float> &basePositions, const std::vector<const host::VertexMap *> &viewed)
{
    points = basePositions.size() / 3;
    positions = basePositions.data();
    moved.assign(3 * points, 0.0f);
    movedMarks.assign(points, 0);
    for (const host::VertexMap *source : viewed) {
        auto map = std::make_unique<FloorMap>();
        map->values = source->values.data();
        map->present = source->present.data();
        map->written.assign(3 * points, 0.0f);
        map->marks.assign(points, 0);
        map->type = source->type;
        // Copies at most 39 characters; the zeroed array supplies the terminator.
        source->name.copy(map->text, sizeof map->text - 1);
        maps.push_back(std::move(map));
    }
    last = next = maps.empty() ? nullptr : maps.front().get();
    readMap = writeMap = next;
    ids.resize(points);
    // Point 0 becomes 0x100000001, from which FloorIndex takes the low half, 1, and subtracts 1. A
    // null id wraps to 0xFFFFFFFF and fails the bound check.
    const uintptr_t firstEdit = uintptr_t(1) << 32;
    for (std::size_t i = 0; i < points; ++i)
        ids[i] = reinterpret_cast<PointId>(firstEdit + i + 1);

    view.priv = this;
    view.basePosition = FloorBasePosition;
    view.mapValue = FloorMapValue;
    edit.state = this;
    edit.pointPosition = FloorPointPosition;
    edit.movePoint = FloorMovePoint;
    edit.readMapValue = FloorReadMapValue;
    edit.setMapValue = FloorSetMapValue;
    edit.setSelectedMapValue = FloorSetSelectedMapValue;
    edit.fastPointScan = FloorFastPointScan;
}

// Only marks are reset; written values and the round of named maps carry over to the next pass.
void FloorHost::clearPending()
{
    std::memset(movedMarks.data(), 0, movedMarks.size());
    for (auto &map : maps)
        std::memset(map->marks.data(), 0, map->marks.size());
}

int FloorSetOtherMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension,
                          const float *value)
{
    FloorHost *h = FloorOf(state);
    const std::size_t i = FloorIndex(point);
    if (i >= h->points || dimension != 3)
        return 1;
    // When one map is written point after point in a longer round, the inline path's guess, the
    // next map, misses, but this one hits without a search.
    FloorMap *m = h->last;
    if (m->name != name || m->type != type || !FloorSameText(m->text, name)) {
        m = nullptr;
        for (auto &map : h->maps)
            if (map->type == type && FloorSameText(map->text, name)) {
                m = map.get();
                break;
            }
        if (!m)
            return 1;
        // A first write appends the map and relinks the round: with m0, m1 and m2 named, m2 leads
        // back to m0. A known map under a new address keeps its place.
        if (!m->name) {
            h->named.push_back(m);
            for (std::size_t k = 0; k < h->named.size(); ++k)
                h->named[k]->following = h->named[(k + 1) % h->named.size()];
        }
        m->name = name;
    }
    h->last = m;
    h->next = m->following;
    FloorCopy3(m->written.data() + 3 * i, value);
    m->marks[i] = 1;
    return 0;
}

int FloorCollect(void *data, PointId point)
{
    FloorCollector *collector = static_cast<FloorCollector *>(data);
    // Points past the capacity are dropped while the scan runs on.
    if (collector->count < collector->capacity)
        collector->list[collector->count++] = point;
    return SCAN_CONTINUE;
}

std::size_t FloorCollectPoints(MeshEdit *edit, PointId *list, std::size_t capacity)
{
    FloorCollector collector = {list, 0, capacity};
    FastPointScanFunc collect = FloorCollect;
    // Hides which function this is, so the scan's callback stays an indirect call.
    benchmark::DoNotOptimize(collect);
    edit->fastPointScan(edit->state, collect, &collector, EDIT_LAYERS_FOREGROUND, 1);
    return collector.count;
}

} // namespace bench
