// Mesh edits and mesh views.
//
// An edit never touches the object until it ends: moves and map writes go to
// pending buffers (allocated at the first write of the edit, per map; never
// per point), map creations and removals are marks. On EDIT_KEEP they are
// applied together; on EDIT_DISCARD they are dropped and the object is
// exactly as before. Every read (positions, map values, map lookups) sees the
// object as it was when the edit began, never the edit's own pending writes.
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
#include <cstring>

#include "host/host_impl.h"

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
    std::vector<float> values;     // pending values, dimension per point (allocated at first write)
    std::vector<uint8_t> written;  // 1 where a pending value was written
};

constexpr int MAX_MAP_DIMENSION = 16;

// setMapValue names its map on every call, and commands write several maps
// point after point. The slots of recent names are kept by the address of the
// module's name text, so that a write finds its slot without a search.
struct NamedSlot {
    const char *name = nullptr; // the module's text as last passed
    uint32_t type = 0;
    MapSlot *slot = nullptr;
};
constexpr std::size_t NAMED_SLOTS = 16; // a power of two
constexpr std::size_t MAX_VALUE_COPY = 3; // module value buffers are three floats

} // namespace

struct EditState {
    MeshEdit edit{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    std::size_t recordIndex = 0;
    int selectionCode = 0;
    uint32_t build = 0;           // the host build when the edit began
    bool ended = false;
    bool lateUseReported = false;
    unsigned unofferedReported = 0; // operations reported as not offered by the build

    std::vector<uint8_t> foregroundLayer; // per layer index: 1 when in the foreground

    std::vector<float> moved;        // pending positions (allocated at the first move)
    std::vector<uint8_t> movedFlag;

    std::vector<std::unique_ptr<MapSlot>> slots;
    NamedSlot named[NAMED_SLOTS];    // setMapValue's slots by name address
    MapSlot *readSlot = nullptr;
    MapSlot *writeSlot = nullptr;
    MapSlot *lastSelected = nullptr; // what removeSelectedMap removes

    PointRecord info{};              // storage of pointInfo's answer

    bool countsKnown = false;
    int foregroundCount = 0;
    int selectedCount = 0;
    std::vector<uint32_t> listingOrder; // listing edits: selected first, then the others
    bool orderBuilt = false;
};

namespace {

EditState *Edit(void *state) { return static_cast<EditState *>(state); }

// False when `ended`, with a fault reported once per edit or view.
bool StillOpen(Host::Impl &impl, bool ended, bool &reported, const char *what, const char *operation)
{
    if (!ended)
        return true;
    if (!reported) {
        reported = true;
        impl.fault(std::string(what) + operation + ")");
    }
    return false;
}

bool Usable(EditState *edit, const char *operation)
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

// True when the edit is open and the host build offers `operation` (builds
// above `lastWithout`); else false, with a fault reported once per edit.
bool Offered(EditState *edit, uint32_t lastWithout, NewerOperation bit, const char *operation)
{
    if (!Usable(edit, operation))
        return false;
    if (edit->build > lastWithout)
        return true;
    if (!(edit->unofferedReported & bit)) {
        edit->unofferedReported |= bit;
        edit->impl->fault(std::string("mesh edit ") + operation + " called on host build " +
                          std::to_string(edit->build) + " (offered above build " +
                          std::to_string(lastWithout) + " only)");
    }
    return false;
}

// The object point index of an identifier (index + 1), or false with a fault
// naming `user` when the identifier names no point of `object`.
bool IndexOfPoint(Host::Impl &impl, const Object &object, PointId point, std::size_t &index, const char *user)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(point);
    if (value == 0 || value > object.pointCount()) {
        impl.fault(std::string("invalid point identifier given to ") + user);
        return false;
    }
    index = value - 1;
    return true;
}

bool PointIndex(EditState *edit, PointId point, std::size_t &index, const char *operation)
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

void KnowCounts(EditState *edit)
{
    if (edit->countsKnown)
        return;
    edit->countsKnown = true;
    std::size_t n = edit->object->pointCount();
    for (std::size_t i = 0; i < n; ++i) {
        if (!Foreground(edit, i))
            continue;
        ++edit->foregroundCount;
        if (Selected(edit, i))
            ++edit->selectedCount;
    }
}

void BuildListingOrder(EditState *edit)
{
    if (edit->orderBuilt)
        return;
    edit->orderBuilt = true;
    std::size_t n = edit->object->pointCount();
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i)
            if (Foreground(edit, i) && Selected(edit, i) == (pass == 0))
                edit->listingOrder.push_back(static_cast<uint32_t>(i));
}

// Calls `visit(index)` for each foreground point in the edit's order; stops
// when it returns false.
template <typename Visit> void ForEachPoint(EditState *edit, Visit visit)
{
    if (edit->selectionCode == EDIT_SELECT_LISTING) {
        BuildListingOrder(edit);
        for (uint32_t index : edit->listingOrder)
            if (!visit(static_cast<std::size_t>(index)))
                return;
        return;
    }
    std::size_t n = edit->object->pointCount();
    for (std::size_t i = 0; i < n; ++i)
        if (Foreground(edit, i) && !visit(i))
            return;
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

int WriteValue(EditState *edit, MapSlot *slot, std::size_t index, const float *value)
{
    if (!value)
        return 1;
    std::size_t dim = static_cast<std::size_t>(slot->dimension);
    if (slot->written.empty()) {
        slot->values.assign(edit->object->pointCount() * dim, 0.0f);
        slot->written.assign(edit->object->pointCount(), 0);
    }
    std::memcpy(&slot->values[index * dim], value, dim * sizeof(float));
    slot->written[index] = 1;
    return 0;
}

// Copies a map value into a module's three-float buffer.
void CopyValue(const VertexMap &map, std::size_t index, float *value)
{
    std::size_t dim = static_cast<std::size_t>(map.dimension);
    for (std::size_t k = 0; k < MAX_VALUE_COPY; ++k)
        value[k] = k < dim ? map.values[index * dim + k] : 0.0f;
}

bool Holds(const VertexMap &map, std::size_t index)
{
    std::size_t dim = static_cast<std::size_t>(map.dimension);
    return index < map.present.size() && map.present[index] && (index + 1) * dim <= map.values.size();
}

void Commit(EditState *edit)
{
    Host::Impl &impl = *edit->impl;
    RunRecord &record = impl.record();
    Object &object = *edit->object;
    std::size_t n = object.pointCount();

    if (!edit->movedFlag.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!edit->movedFlag[i])
                continue;
            std::memcpy(&object.positions[3 * i], &edit->moved[3 * i], 3 * sizeof(float));
            uint32_t layer = object.pointLayer[i];
            if (layer < object.layers.size())
                object.layers[layer].pointsMoved = true;
            ++record.pointsMoved;
        }
    }

    // Writes into maps the object already has, before any map is added or
    // removed (which moves the maps in memory).
    for (auto &slot : edit->slots) {
        if (!slot->existing || slot->removed || slot->written.empty())
            continue;
        VertexMap &map = *slot->existing;
        std::size_t dim = static_cast<std::size_t>(map.dimension);
        if (map.values.size() < n * dim)
            map.values.resize(n * dim, 0.0f);
        if (map.present.size() < n)
            map.present.resize(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (!slot->written[i])
                continue;
            std::memcpy(&map.values[i * dim], &slot->values[i * dim], dim * sizeof(float));
            map.present[i] = 1;
            ++record.valuesWritten;
        }
        map.changed = true;
    }

    bool mapsChanged = false;
    for (auto &slot : edit->slots) {
        if (slot->existing || slot->removed)
            continue;
        VertexMap &map = object.addMap(slot->type, slot->name, slot->dimension);
        if (!slot->written.empty()) {
            map.values = std::move(slot->values);
            for (std::size_t i = 0; i < n; ++i) {
                map.present[i] = slot->written[i];
                record.valuesWritten += slot->written[i];
            }
        }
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
                object.maps.erase(it);
                mapsChanged = true;
                break;
            }
        }
    }
    if (mapsChanged)
        ++impl.mapGeneration;
}

void ReleasePending(EditState *edit)
{
    std::vector<float>().swap(edit->moved);
    std::vector<uint8_t>().swap(edit->movedFlag);
    for (auto &slot : edit->slots) {
        std::vector<float>().swap(slot->values);
        std::vector<uint8_t>().swap(slot->written);
    }
    std::vector<uint32_t>().swap(edit->listingOrder);
}

// ---- the MeshEdit operations ----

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
    ForEachPoint(edit, [&](std::size_t index) {
        if (selectedOnly && !Selected(edit, index))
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

void EditPointPosition(void *state, PointId point, double position[3])
{
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Offered(edit, LAST_BUILD_WITHOUT_FAST_SCANS, OFFER_POINT_POSITION, "pointPosition") ||
        !PointIndex(edit, point, index, "pointPosition")) {
        position[0] = position[1] = position[2] = 0.0;
        return;
    }
    const float *p = &edit->object->positions[3 * index];
    for (int k = 0; k < 3; ++k)
        position[k] = static_cast<double>(p[k]);
}

int EditMovePoint(void *state, PointId point, const double position[3])
{
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Usable(edit, "movePoint") || !PointIndex(edit, point, index, "movePoint") || !position)
        return 1;
    if (edit->movedFlag.empty()) {
        edit->moved.assign(edit->object->pointCount() * 3, 0.0f);
        edit->movedFlag.assign(edit->object->pointCount(), 0);
    }
    // Stored at the object's precision.
    for (int k = 0; k < 3; ++k)
        edit->moved[3 * index + k] = static_cast<float>(position[k]);
    edit->movedFlag[index] = 1;
    return 0;
}

int EditSetMapValue(void *state, PointId point, uint32_t type, const char *name, int dimension,
                    const float *value)
{
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Usable(edit, "setMapValue") || !PointIndex(edit, point, index, "setMapValue") || !name)
        return 1;
    NamedSlot &named =
        edit->named[((reinterpret_cast<uintptr_t>(name) >> 3) ^ type) & (NAMED_SLOTS - 1)];
    // The text is compared too: the module may have put another name at that address.
    MapSlot *slot = named.slot;
    if (named.name != name || named.type != type || slot->name != name) {
        slot = SlotFor(edit, type, name, dimension, true);
        if (!slot)
            return 1;
        named.name = name;
        named.type = type;
        named.slot = slot;
    } else if (dimension != slot->dimension) {
        return 1;
    }
    return WriteValue(edit, slot, index, value);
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
    edit->lastSelected = slot;
    return reinterpret_cast<MapHandle>(slot);
}

int EditReadMapValue(void *state, PointId point, float *value)
{
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Usable(edit, "readMapValue") || !PointIndex(edit, point, index, "readMapValue"))
        return 0;
    MapSlot *slot = edit->readSlot;
    if (!slot || !slot->existing || !Holds(*slot->existing, index))
        return 0;
    if (value)
        CopyValue(*slot->existing, index, value);
    return 1;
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

int EditSetSelectedMapValue(void *state, PointId point, void *polygon, const float *value)
{
    (void)polygon;
    EditState *edit = Edit(state);
    std::size_t index;
    if (!Offered(edit, LAST_BUILD_WITHOUT_MAP_WRITES, OFFER_SET_SELECTED, "setSelectedMapValue") ||
        !PointIndex(edit, point, index, "setSelectedMapValue"))
        return 1;
    if (!edit->writeSlot)
        return 1;
    return WriteValue(edit, edit->writeSlot, index, value);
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

struct ViewMap {
    uint32_t type = 0;
    std::string name;
    const VertexMap *map = nullptr;
    uint64_t generation = 0;
};

} // namespace

struct ViewState {
    MeshView view{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    bool released = false;
    bool lateUseReported = false;
    std::vector<std::unique_ptr<ViewMap>> maps;
};

namespace {

ViewState *View(MeshView *view) { return static_cast<ViewState *>(view->priv); }

bool ViewUsable(ViewState *view, const char *operation)
{
    return StillOpen(*view->impl, view->released, view->lateUseReported,
                     "mesh view used after its release (", operation);
}

bool ViewPoint(ViewState *view, PointId point, std::size_t &index)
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
    ++view->impl->record().viewsReleased;
}

void ViewBasePosition(MeshView *mesh, PointId point, float position[3])
{
    ViewState *view = View(mesh);
    std::size_t index;
    if (!ViewUsable(view, "basePosition") || !ViewPoint(view, point, index)) {
        position[0] = position[1] = position[2] = 0.0f;
        return;
    }
    std::memcpy(position, &view->object->positions[3 * index], 3 * sizeof(float));
}

MapHandle ViewFindMap(MeshView *mesh, uint32_t type, const char *name)
{
    ViewState *view = View(mesh);
    if (!ViewUsable(view, "findMap") || !name)
        return nullptr;
    const VertexMap *map = view->object->findMap(type, name);
    if (!map)
        return nullptr;
    for (auto &known : view->maps)
        if (known->type == type && known->name == name) {
            known->map = map;
            known->generation = view->impl->mapGeneration;
            return reinterpret_cast<MapHandle>(known.get());
        }
    auto made = std::make_unique<ViewMap>();
    made->type = type;
    made->name = name;
    made->map = map;
    made->generation = view->impl->mapGeneration;
    view->maps.push_back(std::move(made));
    return reinterpret_cast<MapHandle>(view->maps.back().get());
}

int ViewMapValue(MeshView *mesh, MapHandle handle, PointId point, float *value)
{
    ViewState *view = View(mesh);
    std::size_t index;
    if (!ViewUsable(view, "mapValue") || !handle || !ViewPoint(view, point, index))
        return 0;
    ViewMap *known = reinterpret_cast<ViewMap *>(handle);
    // A kept edit that added or removed maps moved them: find the map again.
    if (known->generation != view->impl->mapGeneration) {
        known->map = view->object->findMap(known->type, known->name);
        known->generation = view->impl->mapGeneration;
    }
    if (!known->map || !Holds(*known->map, index))
        return 0;
    if (value)
        CopyValue(*known->map, index, value);
    return 1;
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
    edit->recordIndex = record.edits.size() - 1;
    edit->selectionCode = selectionCode;
    edit->build = impl.host.state().build;
    const Object &object = *edit->object;
    edit->foregroundLayer.assign(object.layers.size(), 0);
    for (int number : impl.host.state().foregroundLayers) {
        int layer = object.layerIndex(number);
        if (layer >= 0)
            edit->foregroundLayer[static_cast<std::size_t>(layer)] = 1;
    }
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
