// The scene-objects mesh views: base positions and map values of the current object as it stands.
#include <memory>

#include "host/edit/edit_helpers.h"
#include "host/service_guard.h"

namespace host {
namespace edits {

void ForgetViewedMaps(Host::Impl &impl)
{
    for (auto &view : impl.views)
        for (auto &known : view->maps)
            known->values = HeldValues();
    for (auto &edit : impl.edits)
        for (auto &known : edit->readHandles)
            known->values = HeldValues();
}

namespace {

ViewState *View(MeshView *view) { return static_cast<ViewState *>(view->priv); }

inline bool ViewUsable(ViewState *view, const char *operation)
{
    return StillOpen(*view->impl, view->released, view->lateUseReported,
                     "mesh view used after its release (", operation);
}

// A view reads the points of every edit of its run by their identifiers.
inline bool ViewPoint(ViewState *view, PointId point, std::size_t &index)
{
    std::size_t value = ViewPointOffset(point);
    if (!HOST_LIKELY(value < view->object->pointCount())) {
        ReportInvalidPoint(*view->impl, "the mesh view");
        return false;
    }
    index = value;
    return true;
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
    ++view->positionReads;
    if (!ViewUsable(view, "basePosition") || !ViewPoint(view, point, index)) {
        position[0] = position[1] = position[2] = 0.0f;
        return;
    }
    CopyFloats(position, &view->object->positions[3 * index], 3);
}

void ViewBasePosition(MeshView *mesh, PointId point, float position[3])
{
    ViewState *view = View(mesh);
    std::size_t index = ViewPointOffset(point);
    if (HOST_LIKELY(index < view->points)) {
        ++view->positionReads;
        return Copy3(position, &view->object->positions[3 * index]);
    }
    CheckedBasePosition(view, point, position);
}

MapHandle ViewFindMap(MeshView *mesh, uint32_t type, const char *name)
{
    ViewState *view = View(mesh);
    if (!ViewUsable(view, "findMap") || !name)
        return nullptr;
    VertexMap *map = view->object->findMap(type, name);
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
    if (known->values.held)
        return ReadHeld(known->values, index, value);
    return index < known->values.count ? ReadKnown(known->values, index, value) : 0;
}

int ViewMapValue(MeshView *mesh, PointId point, float *value, MapHandle handle)
{
    ViewMap *known = reinterpret_cast<ViewMap *>(handle);
    std::size_t index = ViewPointOffset(point);
    ViewState *view = View(mesh);
    // A released view knows no point (see ViewRelease), whoever's the handle.
    if (HOST_LIKELY(known && index < known->values.count3 && index < view->points))
        return ReadKnown3(known->values, index, value);
    return CheckedMapValue(view, known, point, value);
}

} // namespace
} // namespace edits

using namespace edits;

MeshView *TakeMeshView(Host::Impl &impl, int object, int layer)
{
    // Object 0, layer 0 is the current object with all its points; the view
    // reads the object itself, which no edit changes before it is kept. With
    // no current object there is no mesh to view.
    if (!impl.running || impl.host.fallibleCallFails(FallibleCall::MeshView) || object != 0 || layer != 0 ||
        !impl.host.currentObject())
        return nullptr;
    auto state = std::make_unique<ViewState>();
    ViewState *view = state.get();
    view->impl = &impl;
    view->object = &impl.editObject();
    view->points = view->object->pointCount();
    view->view.priv = view;
    // The fault plan may hand out views without a release, as a host may.
    view->view.release = impl.host.faults().viewWithoutRelease ? nullptr : Guarded<ViewRelease>;
    view->view.basePosition = GuardedNoAllocation<ViewBasePosition>;
    view->view.findMap = Guarded<ViewFindMap>;
    view->view.mapValue = GuardedNoAllocation<ViewMapValue>;
    impl.views.push_back(std::move(state));
    ++impl.record().viewsTaken;
    return &view->view;
}

} // namespace host
