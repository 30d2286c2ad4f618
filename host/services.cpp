// The services the host answers the global lookup with: message boxes, the
// state query, the scene objects, the allocation monitor and the desktop
// metrics, and the lookup itself.
//
// The services are plain C functions without a context argument (as the
// modeller's are), so they reach the host through the pointer to the host of
// the run in progress.
#include <algorithm>
#include <cstring>

#include "host/host_impl.h"
#include "host/service_guard.h"

namespace host {

namespace {

// Kept blocks (remembered values) outlive runs and may be released in a run
// of another host; they are known process-wide.
std::unordered_map<void *, std::size_t> &KeptBlocks()
{
    // Built on the first call and kept across runs: ForgetRunNames leaves it alone, so a block
    // kept in one run is still found when a later run releases it.
    static std::unordered_map<void *, std::size_t> blocks;
    return blocks;
}

// Map names handed to the module stay valid for the whole run, even when a
// kept edit adds or removes maps (which moves the object's maps in memory).
std::unordered_map<std::string, std::unique_ptr<std::string>> runNames;

// Returns a pointer into a string held by runNames, which stays put while the table grows because
// each string has its own allocation. Asking again for the same type and name gives the same
// pointer, until ForgetRunNames ends them all.
const char *StableName(uint32_t type, const std::string &name)
{
    // The key is the four raw bytes of the type followed by the name. The fixed width keeps the
    // two parts apart, so one name used under two map types gets two entries.
    std::string key(reinterpret_cast<const char *>(&type), sizeof type);
    key += name;
    auto found = runNames.find(key);
    if (found == runNames.end())
        found = runNames.emplace(key, std::make_unique<std::string>(name)).first;
    return found->second->c_str();
}

// ---- "Info Messages 2"

void ShowMessage(MessageKind kind, const char *text, const char *second)
{
    Host::Impl *impl = currentImpl;
    if (!impl)
        return;
    // A null text is stored as an empty one. For the second text, `hasSecond` keeps the difference
    // between a null and an empty string, which the stored text alone would lose.
    MessageRecord message;
    message.kind = kind;
    message.text = text ? text : "";
    message.hasSecond = second != nullptr;
    message.second = second ? second : "";
    message.order = impl->nextOrder();
    // The fault does not stop the message: it is still recorded and passed to the observer, with
    // an empty text.
    if (!text)
        impl->fault("message box shown without a text");
    impl->record().messages.push_back(message);
    if (impl->host.onMessage)
        impl->host.onMessage(message);
}

void MessageInfo(const char *text, const char *second) { ShowMessage(MessageKind::Info, text, second); }
void MessageError(const char *text, const char *second) { ShowMessage(MessageKind::Error, text, second); }
void MessageWarning(const char *text, const char *second) { ShowMessage(MessageKind::Warning, text, second); }

// ---- "LWM: State Query 3"

const char *StateLayerList(int layerCode, const char *objectName)
{
    (void)objectName;
    Host::Impl *impl = currentImpl;
    if (!impl)
        return "";
    // One buffer serves every call in the run, so the text returned earlier changes with the next
    // call. A layer code other than the foreground one leaves it empty.
    impl->layerListText.clear();
    if (layerCode == STATE_LAYERS_FOREGROUND) {
        for (int number : impl->host.state().foregroundLayers) {
            // The blank goes before every number but the first: layers 1, 3 and 10 give "1 3 10",
            // with none at the end.
            if (!impl->layerListText.empty())
                impl->layerListText += ' ';
            impl->layerListText += std::to_string(number);
        }
    }
    return impl->layerListText.c_str();
}

const char *StateObject(void)
{
    Host::Impl *impl = currentImpl;
    Object *object = impl ? impl->host.currentObject() : nullptr;
    if (!object)
        return nullptr;
    // The file name wins over the reference name. An object with neither answers null, as does
    // having no current object. The pointer is into the object's own string, so it holds only
    // while that name is unchanged.
    if (!object->fileName.empty())
        return object->fileName.c_str();
    if (!object->referenceName.empty())
        return object->referenceName.c_str();
    return nullptr;
}

int StateMode(int which)
{
    Host::Impl *impl = currentImpl;
    if (!impl || which != STATE_MODE_SELECTION)
        return 0;
    return impl->host.state().selectionMode;
}

const char *StateVmap(int kind, uint32_t *type)
{
    Host::Impl *impl = currentImpl;
    const ModellerState *state = impl ? &impl->host.state() : nullptr;
    // `type` is optional, but when given it is written on both paths: 0 goes with a null name, so
    // the module does not read a stale type.
    if (!state || kind != STATE_VMAP_MORPH || !state->hasCurrentMorph()) {
        if (type)
            *type = 0;
        return nullptr;
    }
    if (type)
        *type = state->currentMorphType;
    return StableName(state->currentMorphType, state->currentMorphName);
}

// ---- "Scene Objects 4"

const Object *SceneObject(int index)
{
    Host::Impl *impl = currentImpl;
    // The bounds check behind the file name, reference name and pivot queries, which take an index
    // from the module as it comes and rely on null for a bad one.
    if (!impl || index < 0 || static_cast<std::size_t>(index) >= impl->host.scene().size())
        return nullptr;
    return &impl->host.scene().object(static_cast<std::size_t>(index));
}

int SceneObjectCount(void)
{
    return currentImpl ? static_cast<int>(currentImpl->host.scene().size()) : 0;
}

const char *SceneFileName(int index)
{
    const Object *object = SceneObject(index);
    // An empty name is answered as null, the same as an index out of range.
    return object && !object->fileName.empty() ? object->fileName.c_str() : nullptr;
}

const char *SceneReferenceName(int index)
{
    const Object *object = SceneObject(index);
    return object && !object->referenceName.empty() ? object->referenceName.c_str() : nullptr;
}

// `layer` is the index of the layer among the object's layers.
void ScenePivot(int objectIndex, int layer, float pivot[3])
{
    // Zeroed before any check, so a bad object or layer index yields the origin instead of leaving
    // the module's array unset. `pivot` must have room for three floats.
    pivot[0] = pivot[1] = pivot[2] = 0.0f;
    const Object *object = SceneObject(objectIndex);
    if (object && layer >= 0 && static_cast<std::size_t>(layer) < object->layers.size())
        std::memcpy(pivot, object->layers[static_cast<std::size_t>(layer)].pivot, sizeof(float) * 3);
}

// Map counts and names are those of the current object, in its maps' order.
int SceneMapCount(uint32_t type)
{
    Object *object = currentImpl ? currentImpl->host.currentObject() : nullptr;
    if (!object)
        return 0;
    int count = 0;
    for (const VertexMap &map : object->maps)
        count += map.type == type;
    return count;
}

const char *SceneMapName(uint32_t type, int index)
{
    Object *object = currentImpl ? currentImpl->host.currentObject() : nullptr;
    // A negative index has to be refused here, since the countdown below looks for zero on its way
    // down.
    if (!object || index < 0)
        return nullptr;
    // `index` counts down only on maps of the asked type, because && skips the decrement for the
    // others. With maps of types A, B, A and index 1, the first A lowers it to 0, B is passed
    // over, and the second A matches.
    for (const VertexMap &map : object->maps)
        if (map.type == type && index-- == 0)
            return StableName(type, map.name);
    return nullptr;
}

MeshView *SceneMeshView(int object, int layer)
{
    return currentImpl ? TakeMeshView(*currentImpl, object, layer) : nullptr;
}

// ---- "Allocation Monitor"

int MonitorAllow(std::size_t size, int kept)
{
    (void)size;
    (void)kept;
    Host::Impl *impl = currentImpl;
    if (!impl)
        return 1;
    // Counted before the decision, so a refused request is part of both totals.
    ++impl->runAllocations;
    ++impl->record().allocations;
    // The plan's number counts from 1 within the run: with 3, the first two requests pass, the
    // third is refused and the fourth passes again. Zero or less refuses none.
    if (impl->host.faults().failAllocation > 0 &&
        impl->runAllocations == static_cast<uint64_t>(impl->host.faults().failAllocation)) {
        ++impl->record().failedAllocations;
        return 0;
    }
    return 1;
}

void MonitorAllocated(void *block, std::size_t size, int kept)
{
    // Kept blocks go to the process-wide table even when no run is in progress; the others belong
    // to the run's host and are noted only during one.
    if (kept) {
        KeptBlocks()[block] = size;
        if (currentImpl)
            ++currentImpl->record().keptBlocks;
        return;
    }
    if (currentImpl)
        currentImpl->blocks[block] = size;
}

void MonitorReleased(void *block)
{
    // The run's own blocks are tried first, then the kept ones; erase returns 0 when the address
    // is unknown. Only a block in neither table is a fault, and only while a run can record it.
    if (currentImpl && currentImpl->blocks.erase(block))
        return;
    if (KeptBlocks().erase(block))
        return;
    if (currentImpl)
        currentImpl->fault("module released a block it did not obtain");
}

// ---- "Desktop Metrics"

void DesktopClientSize(int *width, int *height)
{
    // Without a run both sizes are 0. Either pointer may be null when the module wants just one of
    // them.
    const ModellerState *state = currentImpl ? &currentImpl->host.state() : nullptr;
    if (width)
        *width = state ? state->desktopWidth : 0;
    if (height)
        *height = state ? state->desktopHeight : 0;
}

} // namespace

// ---- the global lookup

void *GlobalLookup(const char *serviceName, int useCode)
{
    (void)useCode;
    Host::Impl *impl = currentImpl;
    if (!impl || !serviceName)
        return nullptr;
    const std::string name = serviceName;
    // Stays null for an unknown name. Product information is the odd one out among the answers: a
    // word made from the build and major numbers and carried in the pointer itself, so it must not
    // be dereferenced.
    void *service = nullptr;
    // A service withheld by the fault plan looks to the module just like one that does not exist.
    if (!impl->host.faults().withheld.count(name)) {
        if (name == SERVICE_MESSAGES)
            service = &impl->messages;
        else if (name == SERVICE_STATE_QUERY)
            service = &impl->stateQuery;
        else if (name == SERVICE_SCENE_OBJECTS)
            service = &impl->sceneObjects;
        else if (name == SERVICE_PRODUCT_INFO)
            service = reinterpret_cast<void *>(
                PRODUCT_INFO_WORD(impl->host.state().build, impl->host.state().major));
        else if (name == SERVICE_PANELS)
            service = impl->host.panels().panelServices();
        else if (name == SERVICE_XPANELS)
            service = impl->host.panels().xpanelServices();
        else if (name == SERVICE_ALLOCATION_MONITOR)
            service = &impl->monitor;
        else if (name == SERVICE_DESKTOP_METRICS)
            service = &impl->desktop;
    }
    // Failed lookups are recorded too, so the record shows what the module asked for and did not
    // get.
    impl->record().lookups.push_back(LookupRecord{name, service != nullptr});
    return service;
}


// The entries are given by position, so their order must follow the fields of each service record.
void FillServices(Host::Impl &impl)
{
    // Entered through the guards of host/service_guard.h, as every service is.
    impl.messages = MessageService{Guarded<MessageInfo>, Guarded<MessageError>, Guarded<MessageWarning>};
    // The layer list and the map name build strings, so they count towards the plan's memory
    // failure; the other two only read existing state. When a guarded text call fails it returns
    // an empty text, not null.
    impl.stateQuery = StateQueryService{Guarded<StateLayerList>, GuardedNoAllocation<StateObject>,
                                        GuardedNoAllocation<StateMode>, Guarded<StateVmap>};
    impl.sceneObjects = SceneObjectsService{GuardedNoAllocation<SceneObjectCount>, GuardedNoAllocation<SceneFileName>,
                                            GuardedNoAllocation<SceneReferenceName>, GuardedNoAllocation<ScenePivot>,
                                            GuardedNoAllocation<SceneMapCount>, Guarded<SceneMapName>,
                                            Guarded<SceneMeshView>};
    // Noting a block inserts into a table and so may allocate. MonitorAllow keeps its own count
    // for failAllocation and stays out of the service call count, so the two planned failures can
    // be set independently.
    impl.monitor = AllocationMonitor{GuardedNoAllocation<MonitorAllow>, Guarded<MonitorAllocated>,
                                     GuardedNoAllocation<MonitorReleased>};
    impl.desktop = DesktopMetrics{GuardedNoAllocation<DesktopClientSize>};
}

// Ends every pointer StableName has given out, so it must run only once the module has finished
// reading its map names.
void ForgetRunNames() { runNames.clear(); }

} // namespace host
