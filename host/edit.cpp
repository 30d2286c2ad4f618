// Mesh edits and mesh views.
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
// Point identifiers are the object point index + 1, so they index the dense
// arrays directly and are the same for the edit and the mesh view.
//
// A kept edit that creates a morph map makes it the current morph map (the
// last one created); one that removes the current morph map leaves none.
//
// Scan order: the foreground points (points of the foreground layers) in
// object order. For the listing edits (EDIT_SELECT_LISTING) the points are
// presented selected ones first, then the others, each group in object order:
// the commands gather a listing edit's points with the all-points scan and
// then take the first pointCount(selected) entries as the selected points.
#include <algorithm>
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

namespace {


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
// used; a write tries the entry after the one found last, so that it finds
// its slot at the first entry it compares, without a search by text (the
// text is still compared with the slot's name: the module may have put
// another name at that address).
constexpr std::size_t SHORT_NAME = 40; // bytes, NUL included
struct NamedSlot {
    const char *name = nullptr; // the module's text as last passed
    uint32_t type = 0;
    MapSlot *slot = nullptr;
    // Once the slot's pending buffer is made and while the edit is open, for
    // a map of three floats per point: where its values and marks are, and
    // the slot's name (null otherwise, which sends the write the checked way).
    float *values = nullptr;
    uint8_t *marks = nullptr;
    NamedSlot *following = nullptr; // the entry after this one, round to the first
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

} // namespace

struct EditState {
    MeshEdit edit{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    std::size_t points = 0;       // the object's point count, which no edit changes
    std::size_t recordIndex = 0;
    int selectionCode = 0;
    uint32_t build = 0;           // the host build when the edit began
    bool ended = false;
    bool lateUseReported = false;
    unsigned unofferedReported = 0; // operations reported as not offered by the build

    std::vector<uint8_t> foregroundLayer; // per layer index: 1 when in the foreground
    int everyPointForeground = -1;        // 1 when every point is in a foreground layer; -1 not yet known

    PendingBuffer moves;             // positions, taken at the first move

    std::vector<std::unique_ptr<MapSlot>> slots;
    NamedSlot named[NAMED_SLOTS];    // setMapValue's slots by name address
    std::size_t namedCount = 0;      // entries in use
    NamedSlot *namedNext = named;    // the entry after the one found or made last
    std::size_t namedReuse = 0;      // the entry to reuse when all are in use
    MapSlot *readSlot = nullptr;
    HeldValues read;                 // where the values of readSlot's map are
    MapSlot *writeSlot = nullptr;
    MapSlot *lastSelected = nullptr; // what removeSelectedMap removes
    std::vector<std::unique_ptr<ViewMap>> readHandles; // what selectMapForRead gave, by map

    PointRecord info{};              // storage of pointInfo's answer

    bool countsKnown = false;
    int foregroundCount = 0;
    int selectedCount = 0;
    std::vector<uint32_t> listingOrder; // listing edits: selected first, then the others
    int scans = 0;                      // scans in progress
    bool orderBuilt = false;
};

namespace {

EditState *Edit(void *state) { return static_cast<EditState *>(state); }

HOST_COLD bool ReportLateUse(Host::Impl &impl, bool &reported, const char *what, const char *operation)
{
    if (!reported) {
        reported = true;
        impl.fault(std::string(what) + operation + ")");
    }
    return false;
}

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
                                const char *operation)
{
    if (!(edit->unofferedReported & bit)) {
        edit->unofferedReported |= bit;
        edit->impl->fault(NotOfferedFault(std::string("mesh edit ") + operation, edit->build, lastWithout));
    }
    return false;
}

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

HOST_COLD void ReportInvalidPoint(Host::Impl &impl, const char *user)
{
    impl.fault(std::string("invalid point identifier given to ") + user);
}

// The object point index of an identifier (index + 1), or false with a fault
// naming `user` when the identifier names no point of `object`. (The null
// identifier wraps around to the largest index and is refused with the rest.)
inline bool IndexOfPoint(Host::Impl &impl, const Object &object, PointId point, std::size_t &index,
                         const char *user)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(point) - 1;
    if (!HOST_LIKELY(value < object.pointCount())) {
        ReportInvalidPoint(impl, user);
        return false;
    }
    index = value;
    return true;
}

inline bool PointIndex(EditState *edit, PointId point, std::size_t &index, const char *operation)
{
    return IndexOfPoint(*edit->impl, *edit->object, point, index, operation);
}

inline PointId IdOf(std::size_t index) { return reinterpret_cast<PointId>(static_cast<uintptr_t>(index + 1)); }

inline bool Foreground(const EditState *edit, std::size_t index)
{
    uint32_t layer = edit->object->pointLayer[index];
    return layer < edit->foregroundLayer.size() && edit->foregroundLayer[layer];
}

inline bool Selected(const EditState *edit, std::size_t index)
{
    return edit->impl->host.state().isSelected(index);
}

// The foreground and selection marks of an edit's points, read straight from
// their arrays by loops that call nothing in between (so nothing moves them).
struct PointMarks {
    const uint32_t *pointLayer;
    const uint8_t *foregroundLayer;
    std::size_t layers;
    const uint8_t *selected;
    std::size_t selectedSize;

    explicit PointMarks(const EditState *edit)
        : pointLayer(edit->object->pointLayer.data()), foregroundLayer(edit->foregroundLayer.data()),
          layers(edit->foregroundLayer.size()), selected(edit->impl->host.state().selected.data()),
          selectedSize(edit->impl->host.state().selected.size())
    {
    }
    bool foreground(std::size_t index) const
    {
        uint32_t layer = pointLayer[index];
        return layer < layers && foregroundLayer[layer];
    }
    bool isSelected(std::size_t index) const { return index < selectedSize && selected[index]; }
};

// Every point of the object lies in a foreground layer: every layer is in
// the foreground and every point names one of them.
bool FindEveryPointForeground(const EditState *edit)
{
    for (uint8_t inForeground : edit->foregroundLayer)
        if (!inForeground)
            return false;
    // Every layer index is at most the bitwise or of them all.
    uint32_t any = 0;
    for (uint32_t layer : edit->object->pointLayer)
        any |= layer;
    if (any < edit->foregroundLayer.size())
        return true;
    for (uint32_t layer : edit->object->pointLayer)
        if (layer >= edit->foregroundLayer.size())
            return false;
    return true;
}

// The same, found once per edit: neither the points' layers nor the edit's
// foreground layers change while it is open.
bool EveryPointForeground(EditState *edit)
{
    if (edit->everyPointForeground < 0)
        edit->everyPointForeground = FindEveryPointForeground(edit) ? 1 : 0;
    return edit->everyPointForeground == 1;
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

// Number of nonzero bytes among the first n of `marks`.
std::size_t CountNonZero(const uint8_t *marks, std::size_t n)
{
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    std::size_t count = 0, i = 0;
    for (; i + MARK_BLOCK <= n; i += MARK_BLOCK) {
        uint64_t word = MarkWord(marks + i);
        if (word == 0)
            continue;
        if (((word - ALL_MARKED) & ~word & HIGH) == 0) { // no zero byte
            count += MARK_BLOCK;
            continue;
        }
        for (std::size_t k = 0; k < MARK_BLOCK; ++k)
            count += marks[i + k] != 0;
    }
    for (; i < n; ++i)
        count += marks[i] != 0;
    return count;
}

// Foreground points, and of them the selected ones.
void CountPoints(EditState *edit, std::size_t &foreground, std::size_t &selected)
{
    PointMarks marks(edit);
    std::size_t n = edit->object->pointCount();
    foreground = selected = 0;
    if (EveryPointForeground(edit)) {
        foreground = n;
        selected = CountNonZero(marks.selected, std::min(n, marks.selectedSize));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!marks.foreground(i))
            continue;
        ++foreground;
        selected += marks.isSelected(i) ? 1 : 0;
    }
}

void KnowCounts(EditState *edit)
{
    if (edit->countsKnown)
        return;
    edit->countsKnown = true;
    std::size_t foreground, selected;
    CountPoints(edit, foreground, selected);
    edit->foregroundCount = static_cast<int>(foreground);
    edit->selectedCount = static_cast<int>(selected);
}

// Fills the listing order, the `selected` selected points first; false when
// the selection no longer has that many selected points.
bool FillListingOrder(EditState *edit, std::size_t selected)
{
    uint32_t *order = edit->listingOrder.data();
    std::size_t foreground = edit->listingOrder.size();
    std::size_t nextSelected = 0, nextOther = selected;
    PointMarks marks(edit);
    std::size_t n = edit->object->pointCount();
    if (foreground == n && selected == n && marks.selectedSize >= n) {
        // Every point is in the foreground and was selected: when it still
        // is, the order is the object's.
        if (CountNonZero(marks.selected, n) == n) {
            for (std::size_t i = 0; i < n; ++i)
                order[i] = static_cast<uint32_t>(i);
            return true;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!marks.foreground(i))
            continue;
        if (marks.isSelected(i)) {
            if (nextSelected == selected)
                return false;
            order[nextSelected++] = static_cast<uint32_t>(i);
        } else {
            if (nextOther == foreground)
                return false;
            order[nextOther++] = static_cast<uint32_t>(i);
        }
    }
    return nextSelected == selected;
}

void BuildListingOrder(EditState *edit)
{
    if (edit->orderBuilt)
        return;
    edit->orderBuilt = true;
    // The counts the edit already knows give the split; if the selection
    // changed since they were taken (a command run during the edit), the
    // points are counted again.
    KnowCounts(edit);
    std::size_t foreground = static_cast<std::size_t>(edit->foregroundCount);
    std::size_t selected = static_cast<std::size_t>(edit->selectedCount);
    edit->listingOrder.resize(foreground);
    if (!FillListingOrder(edit, selected)) {
        CountPoints(edit, foreground, selected);
        edit->listingOrder.resize(foreground);
        FillListingOrder(edit, selected);
    }
}

// Calls `visit(index)` for each foreground point in the edit's order; stops
// when it returns false.
// A scan ends early when its callback ends the edit, which then has no
// points to present; the listing order stays until the last scan is over.
template <typename Visit> void ForEachPoint(EditState *edit, Visit visit)
{
    ++edit->scans;
    if (edit->selectionCode == EDIT_SELECT_LISTING) {
        BuildListingOrder(edit);
        const uint32_t *order = edit->listingOrder.data();
        std::size_t count = edit->listingOrder.size();
        for (std::size_t k = 0; k < count && !edit->ended; ++k)
            if (!visit(static_cast<std::size_t>(order[k])))
                break;
    } else if (EveryPointForeground(edit)) {
        for (std::size_t i = 0; i < edit->points && !edit->ended; ++i)
            if (!visit(i))
                break;
    } else {
        for (std::size_t i = 0; i < edit->points && !edit->ended; ++i)
            if (Foreground(edit, i) && !visit(i))
                break;
    }
    if (--edit->scans == 0 && edit->ended)
        std::vector<uint32_t>().swap(edit->listingOrder);
}

void FillRecord(EditState *edit, std::size_t index, PointRecord &record)
{
    const Object &object = *edit->object;
    record.id = IdOf(index);
    uint32_t layer = object.pointLayer[index];
    record.layer = layer < object.layers.size() ? const_cast<Layer *>(&object.layers[layer]) : nullptr;
    record.flags = Selected(edit, index) ? POINT_FLAG_SELECTED : 0u;
    record.reserved = 0;
    for (int k = 0; k < 3; ++k)
        record.position[k] = static_cast<double>(object.positions[3 * index + k]);
}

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

HOST_COLD void CopyManyFloats(float *to, const float *from, std::size_t dim)
{
    std::memcpy(to, from, dim * sizeof(float));
}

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

inline bool InUse(const PendingBuffer &buffer) { return !buffer.marks.empty(); }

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

// What a point identifier indexes; the null identifier wraps around to the
// largest index, so one comparison with the point count refuses it too.
inline std::size_t PointOffset(PointId point) { return reinterpret_cast<uintptr_t>(point) - 1; }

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

// Where the values of `map` (or null) of an object of `points` points are.
HeldValues Know(const VertexMap *map, std::size_t points)
{
    HeldValues known;
    if (!map || map->dimension < 1)
        return known;
    known.values = map->values.data();
    known.present = map->present.data();
    known.dim = static_cast<std::size_t>(map->dimension);
    known.count = std::min(std::min(map->present.size(), map->values.size() / known.dim), points);
    known.count3 = known.dim == MAX_VALUE_COPY ? known.count : 0;
    return known;
}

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

// The same for a point below `known.count3`.
inline int ReadKnown3(const HeldValues &known, std::size_t index, float *value)
{
    if (!known.present[index])
        return 0;
    if (value)
        Copy3(value, known.values + MAX_VALUE_COPY * index);
    return 1;
}

void ForgetViewedMaps(Host::Impl &impl);

// Puts an edit's writes into a map the object already has; true when the
// map's values moved. When the edit wrote most of the map's points, the
// pending buffer (completed with the map's other values) becomes the map's
// storage and the old storage goes back with the pending buffer; otherwise
// the values written are copied in.
bool KeepWrites(MapSlot &slot, VertexMap &map, std::size_t n, RunRecord &record)
{
    std::size_t dim = static_cast<std::size_t>(map.dimension);
    PendingBuffer &pending = slot.pending;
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
    bool moved = false;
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

void Commit(EditState *edit)
{
    Host::Impl &impl = *edit->impl;
    RunRecord &record = impl.record();
    Object &object = *edit->object;
    std::size_t n = object.pointCount();

    if (InUse(edit->moves)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!edit->moves.marks[i])
                continue;
            CopyFloats(&object.positions[3 * i], &edit->moves.values[3 * i], 3);
            uint32_t layer = object.pointLayer[i];
            if (layer < object.layers.size())
                object.layers[layer].pointsMoved = true;
            ++record.pointsMoved;
        }
    }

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
        named.values = nullptr, named.marks = nullptr;
    edit->read = HeldValues();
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
    (void)selectionFlags;
    EditState *edit = Edit(state);
    Host::Impl &impl = *edit->impl;
    EditRecord &record = impl.record().edits[edit->recordIndex];
    ++record.endCount;
    if (edit->ended) {
        impl.fault("mesh edit ended twice");
        return;
    }
    edit->ended = true;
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

int EditPointCount(void *state, int layerCode, int mode)
{
    (void)layerCode;
    EditState *edit = Edit(state);
    if (!Usable(edit, "pointCount"))
        return 0;
    KnowCounts(edit);
    return mode == EDIT_COUNT_SELECTED ? edit->selectedCount : edit->foregroundCount;
}

int EditPointScan(void *state, PointScanFunc scan, void *data, int layerCode)
{
    (void)layerCode;
    EditState *edit = Edit(state);
    if (!Usable(edit, "pointScan") || !scan)
        return 0;
    int result = 0;
    PointRecord record{};
    ForEachPoint(edit, [&](std::size_t index) {
        FillRecord(edit, index, record);
        result = scan(data, &record);
        return result == SCAN_CONTINUE;
    });
    return result;
}

int EditFastPointScan(void *state, FastPointScanFunc scan, void *data, int layerCode, int selectedOnly)
{
    (void)layerCode;
    EditState *edit = Edit(state);
    if (!Offered(edit, LAST_BUILD_WITHOUT_FAST_SCANS, OFFER_FAST_SCAN, "fastPointScan") || !scan)
        return 0;
    int result = 0;
    // The selection may change during the scan (a command run from the
    // callback), so its marks are read through the state each time.
    const std::vector<uint8_t> &selected = edit->impl->host.state().selected;
    ForEachPoint(edit, [&](std::size_t index) {
        if (selectedOnly && !(index < selected.size() && selected[index]))
            return true;
        result = scan(data, IdOf(index));
        return result != SCAN_STOP;
    });
    return result;
}

const PointRecord *EditPointInfo(void *state, PointId point)
{
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Usable(edit, "pointInfo") || !PointIndex(edit, point, index, "pointInfo"))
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

HOST_COLD void CheckedPointPosition(EditState *edit, PointId point, double position[3])
{
    std::size_t index;
    if (!Offered(edit, LAST_BUILD_WITHOUT_FAST_SCANS, OFFER_POINT_POSITION, "pointPosition") ||
        !PointIndex(edit, point, index, "pointPosition")) {
        position[0] = position[1] = position[2] = 0.0;
        return;
    }
    PositionOf(edit, index, position);
}

void EditPointPosition(void *state, PointId point, double position[3])
{
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(point);
    if (HOST_LIKELY(!edit->ended && edit->build > LAST_BUILD_WITHOUT_FAST_SCANS &&
                    index < edit->points))
        return PositionOf(edit, index, position);
    CheckedPointPosition(edit, point, position);
}

int EditMovePoint(void *state, PointId point, const double position[3])
{
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Usable(edit, "movePoint") || !PointIndex(edit, point, index, "movePoint") || !position)
        return 1;
    if (!InUse(edit->moves))
        TakePending(*edit->impl, edit->moves, edit->object->pointCount() * 3, edit->object->pointCount());
    // Stored at the object's precision.
    for (int k = 0; k < 3; ++k)
        edit->moves.values[3 * index + k] = static_cast<float>(position[k]);
    edit->moves.marks[index] = 1;
    return 0;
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
        for (std::size_t i = 0; i < edit->namedCount; ++i)
            edit->named[i].following = &edit->named[i + 1 < edit->namedCount ? i + 1 : 0];
    } else {
        at = edit->namedReuse;
        edit->namedReuse = (at + 1) % NAMED_SLOTS;
    }
    NamedSlot *entry = &edit->named[at];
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
    named->values = ready ? slot->pending.values.data() : nullptr;
    named->marks = ready ? slot->pending.marks.data() : nullptr;
    if (ready)
        std::memcpy(named->text, slot->name.c_str(), slot->name.size() + 1);
}


// Every write that is not to the map after the last one written, and every
// fault, comes here.
HOST_NOINLINE int CheckedSetMapValue(EditState *edit, PointId point, uint32_t type, const char *name,
                                     int dimension, const float *value)
{
    std::size_t index;
    if (!Usable(edit, "setMapValue") || !PointIndex(edit, point, index, "setMapValue") || !name)
        return 1;
    NamedSlot *named = FindNamed(edit, type, name);
    // The text is compared too: the module may have put another name at that address.
    MapSlot *slot = named ? named->slot : nullptr;
    if (!slot || !SameText(slot->name.c_str(), name)) {
        slot = SlotFor(edit, type, name, dimension, true);
        if (!slot)
            return 1;
        if (!named)
            named = NewNamed(edit);
        named->name = name;
        named->type = type;
        named->slot = slot;
    } else if (dimension != slot->dimension) {
        return 1;
    }
    int result = WriteValue(edit, slot, index, value);
    KnowWritable(named);
    return result;
}

// The common case: the map after the one written last, of three floats per
// point, already written in this edit (NamedSlot::values set, which also
// means the edit is open), a point of the object and a value.
int EditSetMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension,
                    const float *value)
{
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(point);
    const NamedSlot *entry = edit->namedNext;
    if (HOST_LIKELY(entry->name == name && entry->type == type && dimension == 3 &&
                    SameText(entry->text, name) && entry->values && index < edit->points && value)) {
        edit->namedNext = entry->following;
        float *to = entry->values + 3 * index;
        Copy3(to, value);
        entry->marks[index] = 1;
        return 0;
    }
    return CheckedSetMapValue(edit, point, type, name, dimension, value);
}

// The handle of a map selected for reading: the map as the mesh views read
// it, so that the module may read its values through a view of the run.
MapHandle ReadHandle(EditState *edit, uint32_t type, const std::string &name)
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

MapHandle EditSelectMapForRead(void *state, uint32_t type, const char *name)
{
    EditState *edit = Edit(state);
    if (!Usable(edit, "selectMapForRead"))
        return nullptr;
    MapSlot *slot = SlotFor(edit, type, name, 0, false);
    // A map the edit itself creates does not exist for its reads.
    if (slot && !slot->existing)
        slot = nullptr;
    edit->readSlot = slot;
    edit->read = Know(slot ? slot->existing : nullptr, edit->object->pointCount());
    edit->lastSelected = slot;
    return slot ? ReadHandle(edit, type, slot->name) : nullptr;
}

HOST_COLD int CheckedReadMapValue(EditState *edit, PointId point, float *value)
{
    std::size_t index;
    if (!Usable(edit, "readMapValue") || !PointIndex(edit, point, index, "readMapValue"))
        return 0;
    return index < edit->read.count ? ReadKnown(edit->read, index, value) : 0;
}

int EditReadMapValue(void *state, PointId point, float *value)
{
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(point);
    if (HOST_LIKELY(index < edit->read.count3))
        return ReadKnown3(edit->read, index, value);
    return CheckedReadMapValue(edit, point, value);
}

MapHandle EditSelectMapForWrite(void *state, const char *name, uint32_t type, int dimension)
{
    EditState *edit = Edit(state);
    if (!Offered(edit, LAST_BUILD_WITHOUT_MAP_WRITES, OFFER_SELECT_FOR_WRITE, "selectMapForWrite"))
        return nullptr;
    MapSlot *slot = SlotFor(edit, type, name, dimension, true);
    edit->writeSlot = slot;
    if (slot)
        edit->lastSelected = slot;
    return reinterpret_cast<MapHandle>(slot);
}

HOST_COLD int CheckedSetSelectedMapValue(EditState *edit, PointId point, const float *value)
{
    std::size_t index;
    if (!Offered(edit, LAST_BUILD_WITHOUT_MAP_WRITES, OFFER_SET_SELECTED, "setSelectedMapValue") ||
        !PointIndex(edit, point, index, "setSelectedMapValue"))
        return 1;
    if (!edit->writeSlot)
        return 1;
    return WriteValue(edit, edit->writeSlot, index, value);
}

int EditSetSelectedMapValue(void *state, PointId point, void *polygon, const float *value)
{
    (void)polygon;
    EditState *edit = Edit(state);
    std::size_t index = PointOffset(point);
    MapSlot *slot = edit->writeSlot;
    if (HOST_LIKELY(!edit->ended && edit->build > LAST_BUILD_WITHOUT_MAP_WRITES &&
                    index < edit->points && slot && value && InUse(slot->pending))) {
        WritePending(slot, index, value);
        return 0;
    }
    return CheckedSetSelectedMapValue(edit, point, value);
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

// ---- mesh views ----

} // namespace

struct ViewState {
    MeshView view{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    std::size_t points = 0; // the object's point count, which no edit changes
    bool released = false;
    bool lateUseReported = false;
    std::vector<std::unique_ptr<ViewMap>> maps;
};

namespace {

void ForgetViewedMaps(Host::Impl &impl)
{
    for (auto &view : impl.views)
        for (auto &known : view->maps)
            known->values = HeldValues();
    for (auto &edit : impl.edits)
        for (auto &known : edit->readHandles)
            known->values = HeldValues();
}

ViewState *View(MeshView *view) { return static_cast<ViewState *>(view->priv); }

inline bool ViewUsable(ViewState *view, const char *operation)
{
    return StillOpen(*view->impl, view->released, view->lateUseReported,
                     "mesh view used after its release (", operation);
}

inline bool ViewPoint(ViewState *view, PointId point, std::size_t &index)
{
    return IndexOfPoint(*view->impl, *view->object, point, index, "the mesh view");
}

void ViewRelease(MeshView *mesh)
{
    ViewState *view = View(mesh);
    if (view->released) {
        view->impl->fault("mesh view released twice");
        return;
    }
    view->released = true;
    // A released view knows no map nor point any more, so that its reads take
    // the checked way, which reports the late use.
    for (auto &known : view->maps)
        known->values = HeldValues();
    view->points = 0;
    ++view->impl->record().viewsReleased;
}

HOST_COLD void CheckedBasePosition(ViewState *view, PointId point, float position[3])
{
    std::size_t index;
    if (!ViewUsable(view, "basePosition") || !ViewPoint(view, point, index)) {
        position[0] = position[1] = position[2] = 0.0f;
        return;
    }
    CopyFloats(position, &view->object->positions[3 * index], 3);
}

void ViewBasePosition(MeshView *mesh, PointId point, float position[3])
{
    ViewState *view = View(mesh);
    std::size_t index = PointOffset(point);
    if (HOST_LIKELY(index < view->points))
        return Copy3(position, &view->object->positions[3 * index]);
    CheckedBasePosition(view, point, position);
}

MapHandle ViewFindMap(MeshView *mesh, uint32_t type, const char *name)
{
    ViewState *view = View(mesh);
    if (!ViewUsable(view, "findMap") || !name)
        return nullptr;
    const VertexMap *map = view->object->findMap(type, name);
    if (!map)
        return nullptr;
    ViewMap *found = nullptr;
    for (auto &known : view->maps)
        if (known->type == type && known->name == name) {
            found = known.get();
            break;
        }
    if (!found) {
        view->maps.push_back(std::make_unique<ViewMap>());
        found = view->maps.back().get();
        found->type = type;
        found->name = name;
    }
    found->values = Know(map, view->object->pointCount());
    found->generation = view->impl->mapGeneration;
    return reinterpret_cast<MapHandle>(found);
}

HOST_COLD int CheckedMapValue(ViewState *view, ViewMap *known, PointId point, float *value)
{
    std::size_t index;
    if (!ViewUsable(view, "mapValue") || !known || !ViewPoint(view, point, index))
        return 0;
    // A kept edit that added, removed or grew maps moved them: find the map again.
    if (known->generation != view->impl->mapGeneration) {
        known->values = Know(view->object->findMap(known->type, known->name), view->object->pointCount());
        known->generation = view->impl->mapGeneration;
    }
    return index < known->values.count ? ReadKnown(known->values, index, value) : 0;
}

int ViewMapValue(MeshView *mesh, MapHandle handle, PointId point, float *value)
{
    ViewMap *known = reinterpret_cast<ViewMap *>(handle);
    std::size_t index = PointOffset(point);
    // A released view knows no point (see ViewRelease), whoever's the handle.
    if (HOST_LIKELY(known && index < known->values.count3 && index < View(mesh)->points))
        return ReadKnown3(known->values, index, value);
    return CheckedMapValue(View(mesh), known, point, value);
}

} // namespace

// Defined here, where the edit and view records are complete.
Host::Impl::Impl(Host &owner) : host(owner) {}
Host::Impl::~Impl() = default;

MeshEdit *BeginMeshEdit(Host::Impl &impl, int selectionCode)
{
    RunRecord &record = impl.record();
    EditRecord entry;
    entry.selectionCode = selectionCode;
    entry.beginOrder = impl.nextOrder();
    ++impl.editBegins;
    const FaultPlan &plan = impl.host.faults();
    if (plan.refuseAllEdits || plan.refuseEdit == impl.editBegins) {
        entry.refused = true;
        record.edits.push_back(entry);
        return nullptr;
    }
    if (impl.openEdit) {
        impl.fault("mesh edit begun while another is open (refused)");
        entry.refused = true;
        record.edits.push_back(entry);
        return nullptr;
    }
    record.edits.push_back(entry);

    auto state = std::make_unique<EditState>();
    EditState *edit = state.get();
    edit->impl = &impl;
    edit->object = &impl.editObject();
    edit->points = edit->object->pointCount();
    edit->recordIndex = record.edits.size() - 1;
    edit->selectionCode = selectionCode;
    edit->build = impl.host.state().build;
    edit->foregroundLayer = ForegroundLayerMarks(impl.host.state(), *edit->object);
    MeshEdit &mesh = edit->edit;
    mesh.state = edit;
    mesh.done = EditDone;
    mesh.pointCount = EditPointCount;
    mesh.pointScan = EditPointScan;
    mesh.fastPointScan = EditFastPointScan;
    mesh.pointInfo = EditPointInfo;
    mesh.pointPosition = EditPointPosition;
    mesh.movePoint = EditMovePoint;
    mesh.setMapValue = EditSetMapValue;
    mesh.selectMapForRead = EditSelectMapForRead;
    mesh.readMapValue = EditReadMapValue;
    mesh.selectMapForWrite = EditSelectMapForWrite;
    mesh.setSelectedMapValue = EditSetSelectedMapValue;
    mesh.removeSelectedMap = EditRemoveSelectedMap;
    impl.openEdit = edit;
    impl.edits.push_back(std::move(state));
    return &edit->edit;
}

void CloseOpenEdits(Host::Impl &impl)
{
    for (auto &edit : impl.edits) {
        if (edit->ended)
            continue;
        impl.fault("mesh edit still open when the activation returned (discarded)");
        edit->ended = true;
        ReleasePending(edit.get());
    }
    impl.openEdit = nullptr;
}

MeshView *TakeMeshView(Host::Impl &impl, int object, int layer)
{
    // Object 0, layer 0 is the current object with all its points; the view
    // reads the object itself, which no edit changes before it is kept. With
    // no current object there is no mesh to view.
    if (!impl.running || object != 0 || layer != 0 || impl.host.faults().refuseMeshView ||
        !impl.host.currentObject())
        return nullptr;
    auto state = std::make_unique<ViewState>();
    ViewState *view = state.get();
    view->impl = &impl;
    view->object = &impl.editObject();
    view->points = view->object->pointCount();
    view->view.priv = view;
    view->view.release = ViewRelease;
    view->view.basePosition = ViewBasePosition;
    view->view.findMap = ViewFindMap;
    view->view.mapValue = ViewMapValue;
    impl.views.push_back(std::move(state));
    ++impl.record().viewsTaken;
    return &view->view;
}

void ForgetEditsAndViews(Host::Impl &impl)
{
    impl.edits.clear();
    impl.views.clear();
    impl.openEdit = nullptr;
}

} // namespace host
